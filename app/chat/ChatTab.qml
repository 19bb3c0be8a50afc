import QtQuick
import Tellwick.Chat

// The chat tab of the narrow layout, first match wins: the signed-out note,
// the chat-off note, the list, or the open conversation.
Item {
    id: tab

    required property var state
    readonly property var look: state.look
    readonly property bool signedOut: !state.hasAccount
    readonly property bool off: state.chat.list.off
    readonly property bool threadOpen: state.chat.conversationOpen

    objectName: "chatTabContent"

    ChatNote {
        objectName: "chatSignedOut"
        anchors.fill: parent
        visible: tab.signedOut
        look: tab.look
        text: "Sign in to a line in Settings to use chat."
    }
    ChatNote {
        objectName: "chatOff"
        anchors.fill: parent
        visible: !tab.signedOut && tab.off
        look: tab.look
        text: "Chat is not switched on for this line yet."
    }
    ChatList {
        anchors.fill: parent
        visible: !tab.signedOut && !tab.off && !tab.threadOpen
        enabled: visible
        state: tab.state
    }
    Loader {
        anchors.fill: parent
        active: !tab.signedOut && !tab.off && tab.threadOpen
        sourceComponent: ChatThread {
            state: tab.state
            wide: false
        }
    }
}
