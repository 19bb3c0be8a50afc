import QtQuick
import Tellwick.Ui
import Tellwick.Call

// The red round end-call button.
PressButton {
    id: end

    required property var look

    objectName: "endButton"
    size: 76
    colour: look.hangUpRed
    pressedColour: look.mix(look.hangUpRed, "black", 0.18)
    shadows: [{ color: look.withOpacity(look.hangUpRed, 0.34), offset: Qt.point(0, 6), blur: 18 }]
    tooltip: "End call"
    clock: look.clock
    focusColour: look.accent

    HangUpIcon {
        anchors.centerIn: parent
        size: 0.44 * end.size
    }
}
