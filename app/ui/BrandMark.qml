import QtQuick
import Tellwick.Ui

// The built-in business mark: five white bars on a green square.
Item {
    id: mark

    property real size: 28

    width: size
    height: size
    Accessible.ignored: true

    ToneFill {
        anchors.fill: parent
        radius: 0.28 * mark.size
        start: "#12A38A"
        end: "#0B7E6C"
        from: Qt.point(-1, -1)
        to: Qt.point(1, 1)
    }
    BrandBars {
        objectName: "brandBars"
        anchors.fill: parent
    }
}
