import QtQuick
import Tellwick.Ui
import Tellwick.Call
import Tellwick.Chat
import Tellwick.Contacts
import Tellwick.Keypad
import Tellwick.Line
import Tellwick.Messages
import Tellwick.Recents
import Tellwick.Settings
import Tellwick.Shell

// The wide layout: the sign-in screen in a card while there is no line to
// show, else the side menu beside the main area. Which panes the main area
// shows is decided by the state's DesktopPanes.
Rectangle {
    id: desktop

    required property var state
    readonly property var look: state.look
    readonly property bool signingIn: state.screen === DialerPageState.Screen.SignIn

    objectName: "desktopLayout"
    color: look.panel2

    // The sign-in card.
    Item {
        anchors.fill: parent
        visible: desktop.signingIn

        Rectangle {
            id: card
            objectName: "signInCard"
            anchors.centerIn: parent
            width: Math.min(460, parent.width - 48)
            height: Math.min(760, parent.height - 48)
            radius: 24
            color: desktop.look.bg
            border.width: 1
            border.color: desktop.look.line

            Shadows {
                anchors.fill: parent
                z: -1
                list: desktop.look.lift
                radius: card.radius
            }
            Loader {
                anchors.fill: parent
                anchors.margins: 1
                active: desktop.signingIn
                sourceComponent: SignInScreen {
                    state: desktop.state
                }
            }
        }
    }

    Row {
        anchors.fill: parent
        visible: !desktop.signingIn

        SideMenu {
            height: parent.height
            state: desktop.state
        }
        Item {
            id: main
            objectName: "desktopMain"
            width: parent.width - 248
            height: parent.height
            readonly property int list: desktop.state.panes.list
            readonly property int pane: desktop.state.panes.pane
            readonly property bool hasList: list !== DesktopPanes.List.None

            // The list column: 340 wide on the panel, a line on its right.
            Rectangle {
                id: listColumn
                objectName: "listColumn"
                visible: main.hasList
                width: main.hasList ? 340 : 0
                height: parent.height
                color: desktop.look.panel

                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: desktop.look.line
                }
                Loader {
                    anchors.fill: parent
                    anchors.rightMargin: 1
                    active: !desktop.signingIn && main.hasList
                    sourceComponent: main.list === DesktopPanes.List.Contacts ? contactsList
                                   : main.list === DesktopPanes.List.Chats ? chatList : recentsColumn
                }
            }

            // The pane on the right.
            Loader {
                id: paneLoader
                objectName: "desktopPane"
                anchors.left: listColumn.right
                anchors.right: parent.right
                height: parent.height
                active: !desktop.signingIn
                sourceComponent: {
                    switch (main.pane) {
                    case DesktopPanes.Pane.Call: return callPane
                    case DesktopPanes.Pane.ContactEditor: return contactEditorPane
                    case DesktopPanes.Pane.PickContact: return pickContactPane
                    case DesktopPanes.Pane.RecentsCard: return recentsCardPane
                    case DesktopPanes.Pane.Conversation: return conversationPane
                    case DesktopPanes.Pane.PickChat: return pickChatPane
                    case DesktopPanes.Pane.Messages: return messagesPane
                    case DesktopPanes.Pane.Settings: return settingsPane
                    default: return keypadPane
                    }
                }
            }
        }
    }

    Component {
        id: keypadPane
        KeypadPane {
            state: desktop.state
        }
    }
    Component {
        id: callPane
        Rectangle {
            color: desktop.look.panel2
            CallScreen {
                anchors.fill: parent
                state: desktop.state
                wide: true
            }
        }
    }
    Component {
        id: pickContactPane
        Rectangle {
            objectName: "pickContactPane"
            color: desktop.look.panel2
            EmptyPane {
                anchors.fill: parent
                look: desktop.look
                icon: "contacts"
                title: "Pick a contact"
                text: "Or add one - they are named on the call screen when they ring."
            }
        }
    }
    Component {
        id: pickChatPane
        Rectangle {
            objectName: "pickChatPane"
            color: desktop.look.panel2
            EmptyPane {
                anchors.fill: parent
                look: desktop.look
                icon: "chat"
                title: "Pick a chat"
                text: "Messages between the lines in your business."
            }
        }
    }
    Component {
        id: recentsCardPane
        Rectangle {
            objectName: "recentsCardPane"
            color: desktop.look.panel2
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 24
                width: Math.min(720, parent.width - 48)
                height: parent.height - 48
                radius: 18
                color: desktop.look.panel
                border.width: 1
                border.color: desktop.look.line
                clip: true
                Loader {
                    anchors.fill: parent
                    anchors.margins: 1
                    sourceComponent: recentsCard
                }
            }
        }
    }
    Component {
        id: conversationPane
        Rectangle {
            objectName: "conversationPane"
            color: desktop.look.panel2
            ChatThread {
                anchors.fill: parent
                state: desktop.state
                wide: true
            }
        }
    }
    Component {
        id: messagesPane
        Rectangle {
            objectName: "messagesPane"
            color: desktop.look.panel2
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 24
                width: Math.min(720, parent.width - 48)
                height: parent.height - 48
                radius: 18
                color: desktop.look.panel
                border.width: 1
                border.color: desktop.look.line
                clip: true
                MessagesTab {
                    anchors.fill: parent
                    anchors.margins: 1
                    state: desktop.state
                }
            }
        }
    }
    Component {
        id: settingsPane
        Rectangle {
            objectName: "settingsPane"
            color: desktop.look.panel2
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(640, parent.width)
                height: parent.height
                color: desktop.look.bg
                SettingsTab {
                    anchors.fill: parent
                    state: desktop.state
                }
            }
        }
    }

    // The lists and the contact editor.
    Component {
        id: recentsColumn
        RecentsColumn {
            state: desktop.state
        }
    }
    Component {
        id: recentsCard
        RecentsColumn {
            state: desktop.state
            showClear: true
        }
    }
    Component {
        id: contactsList
        ContactsTab {
            state: desktop.state
            listOnly: true
            appUserBadge: chatBadge
            messageButton: chatMessageButton
        }
    }
    Component {
        id: contactEditorPane
        Rectangle {
            objectName: "contactEditorPane"
            color: desktop.look.panel2
            ContactEditor {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(460, parent.width - 48)
                height: parent.height
                state: desktop.state
            }
        }
    }
    Component {
        id: chatList
        ChatList {
            objectName: "chatList"
            state: desktop.state
            wide: true
        }
    }
    Component {
        id: chatBadge
        AppUserBadge {
            look: desktop.look
        }
    }
    Component {
        id: chatMessageButton
        MessageButton {
            look: desktop.look
            newChat: desktop.state.chat.newChat
            name: parent.name
            number: parent.number
        }
    }
}
