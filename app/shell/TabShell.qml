import QtQuick
import Tellwick.Chat
import Tellwick.Contacts
import Tellwick.Keypad
import Tellwick.Messages
import Tellwick.Recents
import Tellwick.Settings
import Tellwick.Shell

// The narrow layout's shell: the status bar, the six tab screens (all kept
// built; only the selected one shows and takes input) and the navigation bar.
Item {
    id: shell

    required property var state

    objectName: "tabShell"

    StatusBar {
        id: statusBar
        state: shell.state
        width: parent.width
        height: visible ? implicitHeight : 0
        visible: !(shell.state.navigation.tab === 3 && shell.state.chat.conversationOpen)
    }

    Item {
        id: tabs
        anchors.top: statusBar.bottom
        anchors.bottom: navBar.top
        width: parent.width

        KeypadTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 0
            enabled: visible
        }
        ContactsTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 1
            enabled: visible
            appUserBadge: chatBadge
            messageButton: chatMessageButton
        }
        RecentsTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 2
            enabled: visible
        }
        ChatTab {
            objectName: "chatTab"
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 3
            enabled: visible
        }
        MessagesTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 4
            enabled: visible
        }
        SettingsTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 5
            enabled: visible
        }
    }

    NavBar {
        id: navBar
        state: shell.state
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
    }

    // The contact tiles' chat marks.
    Component {
        id: chatBadge
        AppUserBadge {
            look: shell.state.look
        }
    }
    Component {
        id: chatMessageButton
        MessageButton {
            look: shell.state.look
            newChat: shell.state.chat.newChat
            name: parent.name
            number: parent.number
        }
    }
}
