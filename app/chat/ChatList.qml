import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Chat

// The conversation list: the "Chat" header with the pen button, the search
// box (more than four conversations, or while searching), the chat's
// problem in red, then a spinner, a note or the rows. `wide` when it sits
// beside the thread pane: the open conversation's row is tinted.
Item {
    id: view

    required property var state
    property bool wide: false

    readonly property var look: state.look
    readonly property var chatState: state.chat
    readonly property var list: chatState.list

    objectName: "chatListView"

    Item {
        id: header
        width: parent.width
        height: 60

        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Chat"
            color: view.look.ink
            font.pixelSize: 22
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        FlatButton {
            id: pen
            objectName: "newChatButton"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 40
            radius: 20
            look: view.look
            enabled: view.list.penEnabled
            fill: enabled ? view.look.withOpacity(view.look.accent, 0.12) : "transparent"
            hoverFill: view.look.withOpacity(view.look.accent, 0.22)
            accessibleName: "New chat"
            action: view.list.penEnabled ? () => sheet.start() : null
            ToolTip.visible: pen.hovered || pen.activeFocus
            ToolTip.text: "New chat"
            ToolTip.delay: 600

            Icon {
                anchors.centerIn: parent
                name: "edit"
                size: 20
                color: view.list.penEnabled ? view.look.accent : view.look.soft
            }
        }
    }

    Rectangle {
        id: search
        objectName: "chatSearchBox"
        anchors.top: header.bottom
        x: 16
        width: parent.width - 32
        height: visible ? 40 : 0
        visible: view.list.searchShown
        radius: 12
        color: view.look.panel2
        border.width: searchInput.activeFocus ? 2 : 1
        border.color: searchInput.activeFocus ? view.look.accent : view.look.line

        Icon {
            id: searchIcon
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            size: 18
            color: view.look.soft
        }
        TextInput {
            id: searchInput
            objectName: "chatSearchInput"
            anchors.left: searchIcon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            text: view.chatState.chatSearch.text
            color: view.look.ink
            selectionColor: view.look.accent
            selectedTextColor: view.look.onAccent
            font.pixelSize: 14
            selectByMouse: true
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: "Search"
            onTextEdited: view.chatState.chatSearch.text = text
            Keys.onEscapePressed: event => {
                if (text === "") {
                    event.accepted = false
                    return
                }
                view.chatState.chatSearch.clear()
            }
        }
        Text {
            anchors.left: searchInput.left
            anchors.verticalCenter: parent.verticalCenter
            visible: searchInput.text === ""
            text: "Search"
            color: view.look.soft
            font.pixelSize: 14
            Accessible.ignored: true
        }
    }

    Item {
        id: problem
        anchors.top: search.bottom
        width: parent.width
        height: problemText.visible ? problemText.implicitHeight + 8 : 0

        Text {
            id: problemText
            objectName: "chatProblem"
            x: 20
            y: 8
            width: parent.width - 40
            visible: view.list.problem !== ""
            text: view.list.problem
            textFormat: Text.PlainText
            color: view.look.redText
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    Item {
        id: body
        anchors.top: problem.bottom
        anchors.topMargin: 8
        anchors.bottom: parent.bottom
        width: parent.width

        BusyIndicator {
            objectName: "chatListSpinner"
            anchors.centerIn: parent
            width: 32
            height: 32
            visible: view.list.body === ChatListState.Loading
            running: visible
            Accessible.name: "Loading chats"
        }
        ChatNote {
            objectName: "chatListNote"
            anchors.fill: parent
            visible: view.list.body === ChatListState.Note
            look: view.look
            text: view.list.note
        }
        ListView {
            id: rows
            objectName: "chatRows"
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            visible: view.list.body === ChatListState.Rows
            clip: true
            spacing: 2
            model: view.list.model
            Accessible.role: Accessible.List
            Accessible.name: "Chats"
            // Pulling the list down past its top refreshes it.
            onDragEnded: if (contentY < originY - 70) view.list.refresh()
            ScrollBar.vertical: ThinScrollBar {
                look: view.look
            }
            delegate: ChatRow {
                required property var model
                width: rows.width
                look: view.look
                list: view.list
                wide: view.wide
                conversationId: model.conversationId
                title: model.title
                when: model.when
                second: model.second
                unread: model.unread
                emphasised: model.emphasised
                group: model.group
                presence: model.presence
                hasDot: model.hasDot
                roomOpen: model.roomOpen
                selected: model.selected
                description: model.description
            }
        }
    }

    NewChatSheet {
        id: sheet
        look: view.look
        newChat: view.chatState.newChat
    }
}
