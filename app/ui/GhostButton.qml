import QtQuick
import Tellwick.Ui

// A quiet round button: transparent until pressed, its label as tooltip.
PressButton {
    id: ghost

    required property var look
    property string icon

    size: 56
    colour: "transparent"
    pressedColour: look.tint2
    clock: look.clock
    focusColour: look.accent

    Icon {
        anchors.centerIn: parent
        name: ghost.icon
        size: 24
        color: ghost.look.soft
    }
}
