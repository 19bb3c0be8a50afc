import QtQuick
import Tellwick.Ui

// The green round call button with its soft green glow.
PressButton {
    id: call

    required property var look

    size: 74
    colour: look.callGreen
    pressedColour: look.mix(look.callGreen, "black", 0.18)
    shadows: [{ color: look.withOpacity(look.callGreen, 0.36), offset: Qt.point(0, 0.08 * size), blur: 0.24 * size }]
    clock: look.clock
    focusColour: look.accent

    Icon {
        anchors.centerIn: parent
        name: "call"
        size: 0.38 * call.size
        color: "white"
    }
}
