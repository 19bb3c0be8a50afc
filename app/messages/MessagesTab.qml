import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The Messages screen, in both layouts: the header with "Clear" and
// "Refresh" (a spinner while loading), the error line, and the tiles or the
// empty state. The questions before a deletion go through ConfirmDialog.
Item {
    id: tab

    required property var state
    readonly property var look: state.look
    readonly property var messages: state.messages

    objectName: "messagesTab"

    Item {
        id: header
        width: parent.width
        height: 60

        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Messages"
            color: tab.look.ink
            font.pixelSize: 22
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            TextAction {
                objectName: "clearMessagesButton"
                visible: tab.messages.clearShown
                look: tab.look
                label: "Clear"
                action: () => clearDialog.open()
            }
            Item {
                width: Math.max(refresh.implicitWidth, 32)
                height: 32
                BusyIndicator {
                    objectName: "messagesSpinner"
                    anchors.centerIn: parent
                    width: 24
                    height: 24
                    visible: tab.messages.loadingMessages
                    running: visible
                    Accessible.name: "Loading messages"
                }
                TextAction {
                    id: refresh
                    objectName: "refreshMessagesButton"
                    anchors.centerIn: parent
                    visible: !tab.messages.loadingMessages
                    look: tab.look
                    label: "Refresh"
                    action: () => tab.messages.refresh()
                }
            }
        }
    }

    Text {
        id: errorLine
        objectName: "messagesError"
        anchors.top: header.bottom
        x: 20
        width: parent.width - 40
        height: visible ? implicitHeight + 8 : 0
        visible: tab.messages.messagesError !== ""
        textFormat: Text.PlainText
        text: tab.messages.messagesError
        color: tab.look.soft
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    NoMessages {
        anchors.top: errorLine.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        visible: tab.messages.empty
        look: tab.look
    }

    ListView {
        id: list
        objectName: "messagesList"
        anchors.top: errorLine.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        visible: !tab.messages.empty
        clip: true
        spacing: 10
        boundsBehavior: Flickable.StopAtBounds
        model: tab.messages.model
        Accessible.role: Accessible.List
        Accessible.name: "Messages"
        footer: Item {
            width: 1
            height: 16
        }
        ScrollBar.vertical: ThinScrollBar {
            look: tab.look
        }

        delegate: MessageTile {
            required property var model
            width: list.width
            look: tab.look
            messages: tab.messages
            messageId: model.messageId
            title: model.title
            when: model.when
            said: model.said
            callerNumber: model.callerNumber
            unseen: model.unseen
            urgent: model.urgent
            ringBack: model.ringBack
            description: model.description
            onDeleteWanted: (id, tile) => deleteDialog.ask(id, tile)
            onCallWanted: (name, number) => tab.state.dialling.callContact(name, number)
        }
    }

    KeepInView {
        flickable: list
    }

    ConfirmDialog {
        id: deleteDialog

        property string messageId
        property var tile: null

        function ask(id, tile) {
            messageId = id
            deleteDialog.tile = tile
            open()
        }

        objectName: "deleteMessageDialog"
        look: tab.look
        title: "Delete this message?"
        text: "It is removed for the whole business, not just this phone. The caller's details and what they said are deleted and cannot be brought back."
        actionLabel: "Delete"
        onConfirmed: {
            tile = null
            tab.messages.remove(messageId)
        }
        onCancelled: {
            if (tile)
                tile.swipe.close()
            tile = null
        }
    }

    ConfirmDialog {
        id: clearDialog
        objectName: "clearMessagesDialog"
        look: tab.look
        title: "Clear all messages?"
        text: tab.messages.clearQuestion
        actionLabel: "Clear"
        onConfirmed: tab.messages.clearAll()
    }
}
