import QtQuick

// The call screen: caller, state, timer and controls.
Item {
    id: screen

    required property var state

    objectName: "callScreen"

    Text {
        anchors.centerIn: parent
        text: screen.state.call.remoteName
        color: screen.state.look.ink
        font.pixelSize: 24
    }
}
