import QtQuick

// The visible sign of keyboard focus: an accent outline just outside the
// focused item, following its corners. Put it inside the item it marks.
Rectangle {
    id: ring

    property var look: null
    property real cornerRadius: 12
    property color ringColour: look ? look.accent : "#2563EB"

    anchors.fill: parent
    anchors.margins: -3
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: ringColour
    visible: parent.activeFocus
    z: 10
}
