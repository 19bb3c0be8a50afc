import QtQuick
import Tellwick.Chat

// The wide layout's open chat.
Rectangle {
    id: pane

    required property var state

    objectName: "conversationPane"
    color: state.look.panel2

    ChatThread {
        anchors.fill: parent
        state: pane.state
        wide: true
    }
}
