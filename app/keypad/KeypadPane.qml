import QtQuick
import Tellwick.Ui
import Tellwick.Keypad

// The wide layout's keypad: a card with the number (which takes the keyboard
// focus), the pad and the call row, centred on the pane. Keys of 72 when the
// pane is at least 700 high, else 64. Dial characters typed anywhere in the
// pane go to the number, Backspace deletes, Enter calls.
Rectangle {
    id: pane

    required property var state
    readonly property var look: state.look
    readonly property real keySize: KeypadMetrics.paneKeySize(height)

    objectName: "keypadPane"
    color: look.panel2

    Keys.onPressed: function (event) {
        if (display.fieldFocused) {
            // The field edits, pastes and submits by itself.
        } else if (event.matches(StandardKey.Paste)) {
            display.paste()
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            pane.state.dialling.backspace()
            event.accepted = true
        } else if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            pane.state.dialling.placeCall(false)
            event.accepted = true
        } else if (pane.state.dialling.isDialCharacter(event.text)
                   && !(event.modifiers & (Qt.ControlModifier | Qt.AltModifier))) {
            display.type(event.text)
            event.accepted = true
        }
    }

    Fill {
        anchors.fill: parent
        look: pane.look

        Column {
            id: content
            width: parent.width
            y: Math.max(0, (pane.height - height) / 2)
            spacing: 18

            Item { width: 1; height: 6 }
            Rectangle {
                id: card
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.max(400, pad.implicitWidth + 48)
                height: inner.implicitHeight + 32
                radius: 28
                color: pane.look.panel
                border.width: 1
                border.color: pane.look.line

                Shadows {
                    anchors.fill: parent
                    z: -1
                    list: pane.look.lift
                    radius: card.radius
                }
                Column {
                    id: inner
                    y: 16
                    width: parent.width

                    NumberDisplay {
                        id: display
                        state: pane.state
                        autofocus: true
                        width: 360
                        anchors.horizontalCenter: parent.horizontalCenter
                    }
                    DialPad {
                        id: pad
                        state: pane.state
                        keySize: pane.keySize
                        width: parent.width
                        height: implicitHeight
                    }
                    DialActions {
                        state: pane.state
                        big: pane.keySize
                        width: parent.width
                        height: implicitHeight
                    }
                }
            }
            Text {
                objectName: "keypadHint"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Type a number on your keyboard, then press Enter to call"
                color: pane.look.soft
                font.pointSize: Units.points(12.5)
            }
            Item { width: 1; height: 6 }
        }
    }
}
