import QtQuick
import Tellwick.Ui

// A circle in the name's dark avatar colour with the initials, or a person
// icon when the name gives none.
Rectangle {
    id: face

    required property var tile
    property real size: 64

    width: size
    height: size
    radius: size / 2
    color: tile.faceColour
    Accessible.ignored: true

    Text {
        anchors.centerIn: parent
        visible: face.tile.initials !== ""
        text: face.tile.initials
        textFormat: Text.PlainText
        color: face.tile.faceInk
        font.pixelSize: Math.max(1, Math.round(0.38 * face.size))
        font.weight: Font.DemiBold
        font.letterSpacing: 0.2
    }
    Icon {
        anchors.centerIn: parent
        visible: face.tile.initials === ""
        name: "person"
        size: 0.46 * face.size
        color: face.tile.faceInk
    }
}
