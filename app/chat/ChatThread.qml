import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Chat

// The open conversation: its header, the problem line, the messages growing
// up from the composer (older pages load when their row comes into view),
// and the composer. `wide` when it fills the desktop layout's main pane
// beside the chat list. Files dropped onto it are sent.
Item {
    id: page

    required property var state
    property bool wide: false
    readonly property var look: state.look
    readonly property var chat: state.chat.thread

    objectName: "chatThread"

    ChatHeader {
        id: header
        width: parent.width
        look: page.look
        thread: page.chat
        wide: page.wide
        onMoreWanted: from => {
            const at = from.mapToItem(null, 0, from.height + 4)
            moreMenu.entries = page.chat.group
                ? [{key: "clear", label: "Clear chat", icon: "delete_sweep", red: true},
                   {key: "leave", label: "Leave group", icon: "logout", red: true}]
                : [{key: "clear", label: "Clear chat", icon: "delete_sweep", red: true}]
            moreMenu.at = Qt.point(at.x - 200, at.y)
            moreMenu.open()
        }
    }

    RoomBanner {
        id: banner
        anchors.top: header.bottom
        width: parent.width
        look: page.look
        thread: page.chat
        wide: page.wide
    }

    Text {
        id: problemLine
        objectName: "chatProblem"
        anchors.top: banner.bottom
        x: page.wide ? 24 : 12
        width: parent.width - 2 * x
        height: visible ? implicitHeight + 10 : 0
        topPadding: 6
        visible: text !== ""
        text: page.chat.problem
        color: page.look.redText
        font.pixelSize: 13
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
    }

    Text {
        objectName: "noChatMessages"
        anchors.centerIn: list
        visible: list.count === 0
        text: "No messages yet."
        color: page.look.soft
        font.pixelSize: 14
    }

    ListView {
        id: list
        objectName: "chatMessages"
        anchors.top: problemLine.bottom
        anchors.bottom: composer.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: page.wide ? 24 : 12
        anchors.rightMargin: page.wide ? 24 : 12
        clip: true
        verticalLayoutDirection: ListView.BottomToTop
        boundsBehavior: Flickable.StopAtBounds
        model: page.chat.model
        activeFocusOnTab: count > 0
        keyNavigationEnabled: true
        currentIndex: 0
        Accessible.role: Accessible.List
        Accessible.name: "Messages"
        header: Item {
            width: 1
            height: 8
        }
        ScrollBar.vertical: ThinScrollBar {
            look: page.look
        }
        delegate: Loader {
            id: slot
            required property var model
            required property int index
            width: list.width
            focus: ListView.isCurrentItem
            sourceComponent: model.kind === "older" ? olderRow : bubbleRow

            Component {
                id: olderRow
                Item {
                    objectName: "loadingOlder"
                    width: list.width
                    height: 44
                    BusyIndicator {
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        running: true
                        Accessible.name: "Loading older messages"
                    }
                    // Drawn: the next page is asked for right after this frame.
                    Component.onCompleted: Qt.callLater(() => page.chat.loadOlder())
                }
            }
            Component {
                id: bubbleRow
                ChatBubble {
                    width: list.width
                    focus: true
                    look: page.look
                    thread: page.chat
                    maxBubble: list.width * (page.wide ? 0.62 : 0.78)
                    kind: slot.model.kind
                    key: slot.model.key
                    mine: slot.model.mine
                    sending: slot.model.sending
                    failed: slot.model.failed
                    deleted: slot.model.deleted
                    sender: slot.model.sender
                    body: slot.model.body
                    footer: slot.model.footer
                    sent: slot.model.sent
                    dayLabel: slot.model.dayLabel
                    fileName: slot.model.fileName
                    fileLine: slot.model.fileLine
                    fileIcon: slot.model.fileIcon
                    fileOpens: slot.model.fileOpens
                    description: slot.model.description
                    onActionsWanted: (key, at, from) => actions.show(key, at, from)
                }
            }
        }
    }

    DropArea {
        objectName: "chatDrop"
        anchors.fill: list
        keys: ["text/uri-list"]
        onDropped: drop => {
            for (const url of drop.urls)
                page.chat.sendFileAt(url)
            drop.acceptProposedAction()
        }
    }

    ChatComposer {
        id: composer
        anchors.bottom: parent.bottom
        width: parent.width
        look: page.look
        thread: page.chat
        field: page.state.chat.composer
        wide: page.wide
        hint: page.wide ? "Message " + page.chat.title : "Message"
    }

    // A message's actions, and the question before a deletion.
    ActionMenu {
        id: actions

        property string key
        property Item from: null

        function show(key, at, from) {
            actions.key = key
            actions.from = from
            entries = page.chat.actionsFor(key)
            actions.at = at
            open()
        }

        objectName: "messageActions"
        name: "Message actions"
        look: page.look
        onPicked: value => {
            const key = actions.key
            close()
            const question = page.chat.questionFor(key, value)
            if (question.title === undefined)
                page.chat.act(key, value)
            else
                confirm.ask(question, () => page.chat.act(key, value))
        }
        onClosed: if (actions.from) actions.from.forceActiveFocus()
    }
    ActionMenu {
        id: moreMenu
        objectName: "chatMoreMenu"
        name: "More"
        look: page.look
        onPicked: value => {
            close()
            if (value === "clear")
                confirm.ask(page.chat.clearQuestion(), () => page.chat.clearChat())
            else if (value === "leave")
                confirm.ask(page.chat.leaveQuestion(), () => page.chat.leaveGroup())
        }
    }
    ConfirmDialog {
        id: confirm

        property var onYes: null

        function ask(question, yes) {
            title = question.title
            text = question.text
            actionLabel = question.action
            cancelLabel = question.cancel !== undefined ? question.cancel : "Cancel"
            onYes = yes
            open()
        }

        objectName: "chatConfirm"
        look: page.look
        onConfirmed: {
            const yes = onYes
            onYes = null
            if (yes)
                yes()
        }
        onCancelled: onYes = null
    }

    // Without a desktop portal, Qt's own file dialog, loaded when first
    // wanted (by its address, so that its module is not loaded with ours).
    Loader {
        id: fileDialog
        active: false
        source: "ChatFileDialog.qml"
        onLoaded: item.open()
    }
    Connections {
        target: fileDialog.item
        function onPicked(file) {
            page.chat.sendFileAt(file)
        }
    }
    Connections {
        target: page.chat
        function onFileDialogWanted() {
            if (fileDialog.item)
                fileDialog.item.open()
            else
                fileDialog.active = true
        }
    }
}
