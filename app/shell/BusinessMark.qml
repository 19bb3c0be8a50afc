import QtQuick
import Tellwick.Ui
import Tellwick.Shell

// The business's logo when the brand has one that decodes, else the built-in
// mark. In dark mode the logo sits on white.
Item {
    id: mark

    required property var state
    property real size: 28

    readonly property bool hasLogo: state.lineSettings.hasBrandLogo

    width: size
    height: size
    Accessible.ignored: true

    Rectangle {
        objectName: "brandLogo"
        visible: mark.hasLogo
        anchors.fill: parent
        radius: 0.28 * mark.size
        color: mark.state.look.dark ? "white" : "transparent"
        clip: true

        BrandLogo {
            anchors.fill: parent
            anchors.margins: 1
            image: mark.state.lineSettings.brandLogoImage
        }
    }
    BrandMark {
        objectName: "builtInMark"
        visible: !mark.hasLogo
        size: mark.size
    }
}
