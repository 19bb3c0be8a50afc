import QtQuick
import Tellwick.Keypad
import Tellwick.Recents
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
        RecentsTab {
            anchors.fill: parent
            state: shell.state
            visible: shell.state.navigation.tab === 2
            enabled: visible
        }
        Repeater {
            model: [{ name: "contactsTab", tab: 1 }, { name: "chatTab", tab: 3 }, { name: "messagesTab", tab: 4 },
                    { name: "settingsTab", tab: 5 }]
            Item {
                required property var modelData
                objectName: modelData.name
                anchors.fill: parent
                visible: shell.state.navigation.tab === modelData.tab
                enabled: visible
            }
        }
    }

    NavBar {
        id: navBar
        state: shell.state
        anchors.bottom: parent.bottom
        width: parent.width
        height: implicitHeight
    }
}
