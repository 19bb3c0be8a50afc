import QtQuick

// The keyboard focus of a control: an outline in the accent colour just
// outside its edge, following its corners, shown while the control has the
// active focus. Put it inside the control it marks (or name the target).
Rectangle {
    id: ring

    property Item target: parent
    property var look: null
    property color colour: look ? look.accent : "#3B82F6"
    property real cornerRadius: 0

    x: -3
    y: -3
    width: target ? target.width + 6 : 0
    height: target ? target.height + 6 : 0
    radius: cornerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: colour
    visible: target !== null && target.activeFocus
    z: 10
    Accessible.ignored: true
}
