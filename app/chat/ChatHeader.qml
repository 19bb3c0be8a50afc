import QtQuick
import Tellwick.Ui

// The thread's header: back (narrow layout), the avatar with the other
// line's presence or the group mark, the title over who it is, and the
// actions: call the other line (when its extension is known), open the
// conversation's video room, and "More".
Rectangle {
    id: header

    required property var look
    required property var thread
    property bool wide: false
    signal moreWanted(Item from)

    height: wide ? 68 : 64
    color: look.panel
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: header.look.line
    }

    Row {
        id: who
        x: header.wide ? 20 : 6
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        IconButton {
            objectName: "chatBack"
            visible: !header.wide
            anchors.verticalCenter: parent.verticalCenter
            look: header.look
            icon: "arrow_back"
            tip: "Back to chats"
            action: () => header.thread.back()
        }
        Avatar {
            anchors.verticalCenter: parent.verticalCenter
            look: header.look
            name: header.thread.title
            size: 40
            icon: header.thread.group ? "group" : ""
            badge: PresenceDot {
                visible: !header.thread.group
                look: header.look
                presence: header.thread.presence
                size: 11
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: header.width - who.x - actions.width - 100
            Text {
                objectName: "chatTitle"
                width: parent.width
                text: header.thread.title
                color: header.look.ink
                font.pixelSize: 16
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "chatSubtitle"
                width: parent.width
                visible: text !== ""
                text: header.thread.subtitle
                color: header.look.soft
                font.pixelSize: 12
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
        }
    }

    Rectangle {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: header.wide ? 20 : 10
        anchors.verticalCenter: parent.verticalCenter
        width: buttons.width + 8
        height: 42
        radius: 21
        color: header.look.panel2
        border.color: header.look.line

        Row {
            id: buttons
            anchors.centerIn: parent
            spacing: 2
            IconButton {
                objectName: "chatCall"
                visible: header.thread.callNumber !== ""
                width: 34
                height: 34
                radius: 17
                look: header.look
                icon: "call"
                iconSize: 18
                iconColour: header.look.green
                tip: "Call " + header.thread.title
                action: () => header.thread.call()
            }
            IconButton {
                objectName: "chatVideoRoom"
                width: 34
                height: 34
                radius: 17
                look: header.look
                icon: "videocam"
                iconSize: 18
                iconColour: header.look.accent
                tip: "Video room"
                action: () => header.thread.openVideoRoom()
            }
            IconButton {
                id: more
                objectName: "chatMore"
                width: 34
                height: 34
                radius: 17
                look: header.look
                icon: "more_vert"
                iconSize: 18
                tip: "More"
                action: () => header.moreWanted(more)
            }
        }
    }
}
