import QtQuick
import Tellwick.Ui

// The open video room of the conversation: a tinted box with the room's
// mark (a live green dot on it), "Video room is open" over who is in it and
// since when, and "Join". Takes no room when no room is open.
Item {
    id: banner

    required property var look
    required property var thread
    property bool wide: false

    objectName: "roomBanner"
    visible: thread.roomLine !== ""
    height: visible ? box.height + 10 : 0

    Rectangle {
        id: box
        x: banner.wide ? 24 : 12
        y: 10
        width: banner.width - 2 * x
        height: 62
        radius: 16
        color: banner.look.tint
        border.color: banner.look.tint2
        Accessible.role: Accessible.Grouping
        Accessible.name: "Video room is open"
        Accessible.description: banner.thread.roomLine

        Rectangle {
            id: mark
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 11
            color: banner.look.accent

            Icon {
                anchors.centerIn: parent
                name: "videocam"
                size: 22
                color: banner.look.onAccent
            }
            // Live: a green dot ringed in the panel colour on the corner.
            Rectangle {
                x: parent.width - width / 2 - 3
                y: -width / 2 + 3
                width: 12
                height: 12
                radius: 6
                color: banner.look.green
                border.width: 2
                border.color: banner.look.panel
            }
        }

        Column {
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: join.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                text: "Video room is open"
                color: banner.look.ink
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Text {
                objectName: "roomBannerWords"
                width: parent.width
                text: banner.thread.roomLine
                color: banner.look.soft
                font.pixelSize: 12
                maximumLineCount: 1
                elide: Text.ElideRight
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }

        FormButton {
            id: join
            objectName: "roomJoin"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(72, implicitWidth)
            height: 36
            radius: 18
            look: banner.look
            label: "Join"
            action: () => banner.thread.openVideoRoom()
            Accessible.description: "Join the video room of " + banner.thread.title
        }
    }
}
