import QtQuick
import Tellwick.Ui
import Tellwick.Keypad

// The keypad tab: the number centred in the free height, the dial pad at the
// window's key size and the call row.
Fill {
    id: tab

    required property var state
    property bool autofocus: false
    readonly property real keySize: KeypadMetrics.keySize(Window.height > 0 ? Window.height : height)

    objectName: "keypadTab"
    look: state.look

    Column {
        id: column
        width: tab.width

        Item {
            width: parent.width
            height: Math.max(display.implicitHeight,
                             tab.available - pad.height - actions.implicitHeight)
            NumberDisplay {
                id: display
                state: tab.state
                autofocus: tab.autofocus
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        DialPad {
            id: pad
            state: tab.state
            keySize: tab.keySize
            width: parent.width
            height: implicitHeight
        }
        DialActions {
            id: actions
            state: tab.state
            big: 74
            width: parent.width
            height: implicitHeight
        }
    }
}
