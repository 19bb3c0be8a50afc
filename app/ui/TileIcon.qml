import QtQuick
import Tellwick.Ui

// The tinted icon tile of the navigation: a rounded square in a tone's
// gradient with a white glyph, lifted and scaled up a little when selected.
Item {
    id: tile

    property string icon
    property color start
    property color end
    property real size: 36
    property bool selected: false

    width: size
    height: size
    scale: selected ? 1.06 : 1.0
    Behavior on scale { NumberAnimation { duration: 160 } }

    Shadows {
        anchors.fill: parent
        radius: 0.32 * tile.size
        list: tile.selected
              ? [{ color: Qt.rgba(tile.end.r, tile.end.g, tile.end.b, 0.45), offset: Qt.point(0, 4), blur: 10 }]
              : [{ color: Qt.rgba(tile.end.r, tile.end.g, tile.end.b, 0.30), offset: Qt.point(0, 3), blur: 7 }]
    }
    ToneFill {
        anchors.fill: parent
        radius: 0.32 * tile.size
        start: tile.start
        end: tile.end
    }
    Icon {
        anchors.centerIn: parent
        name: tile.icon
        size: 0.55 * tile.size
        color: "white"
    }
}
