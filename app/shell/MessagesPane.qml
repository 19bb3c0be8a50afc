import QtQuick
import Tellwick.Messages

// The wide layout's pane of the messages the agent took.
CardPane {
    id: pane

    objectName: "messagesPane"

    MessagesTab {
        anchors.fill: parent
        anchors.margins: 1
        state: pane.state
    }
}
