import QtQuick
import Tellwick.Ui
import Tellwick.Chat
import Tellwick.Contacts
import Tellwick.Line
import Tellwick.Recents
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

            // The pane on the right, read from its file when it is first
            // shown: the types of panes not on screen are not read at start.
            Loader {
                id: paneLoader
                objectName: "desktopPane"
                anchors.left: listColumn.right
                anchors.right: parent.right
                height: parent.height
                active: !desktop.signingIn
                readonly property var file: desktop.paneFile(main.pane)
                onFileChanged: setSource(file.url, Object.assign({state: desktop.state}, file.properties))
                Component.onCompleted: {
                    if (source.toString() === "")
                        setSource(file.url, Object.assign({state: desktop.state}, file.properties))
                }
            }
        }
    }

    // Each pane's file, and what it is given besides the state.
    function paneFile(pane) {
        switch (pane) {
        case DesktopPanes.Pane.Call:
            return {url: Qt.resolvedUrl("CallPane.qml")}
        case DesktopPanes.Pane.ContactEditor:
            return {url: Qt.resolvedUrl("ContactEditorPane.qml")}
        case DesktopPanes.Pane.PickContact:
            return {url: Qt.resolvedUrl("PickPane.qml"), properties: {
                objectName: "pickContactPane", icon: "contacts", title: "Pick a contact",
                text: "Or add one - they are named on the call screen when they ring."}}
        case DesktopPanes.Pane.RecentsCard:
            return {url: Qt.resolvedUrl("RecentsCardPane.qml")}
        case DesktopPanes.Pane.Conversation:
            return {url: Qt.resolvedUrl("ConversationPane.qml")}
        case DesktopPanes.Pane.PickChat:
            return {url: Qt.resolvedUrl("PickPane.qml"), properties: {
                objectName: "pickChatPane", icon: "chat", title: "Pick a chat",
                text: "Messages between the lines in your business."}}
        case DesktopPanes.Pane.Messages:
            return {url: Qt.resolvedUrl("MessagesPane.qml")}
        case DesktopPanes.Pane.Settings:
            return {url: Qt.resolvedUrl("SettingsPane.qml")}
        default:
            return {url: Qt.resolvedUrl("../Keypad/KeypadPane.qml")}
        }
    }

    // The lists.
    Component {
        id: recentsColumn
        RecentsColumn {
            state: desktop.state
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
