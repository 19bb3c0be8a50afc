import QtQuick
import Tellwick.Ui

// One conversation: the avatar (a group icon, or the other member's
// presence dot), the title and time, the second line and the unread count.
// Bolder and in the accent when unread; tinted when it is the open one
// beside the thread. A click, Enter or Space opens it.
FlatButton {
    id: row

    required property var list
    property bool wide: false
    // The row's roles (ChatListModel).
    required property string conversationId
    required property string title
    required property string when
    required property string second
    required property int unread
    required property bool emphasised
    required property bool group
    required property string presence
    required property bool hasDot
    required property bool roomOpen
    required property bool selected
    required property string description

    objectName: "chatRow"
    height: 72
    radius: 14
    fill: row.wide && row.selected ? look.tint : "transparent"
    hoverFill: row.wide && row.selected ? look.tint : look.withOpacity(look.tint, 0.6)
    accessibleName: description
    action: () => row.list.open(row.conversationId)

    Avatar {
        id: avatar
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        look: row.look
        name: row.title
        size: 44
        icon: row.group ? "group" : ""
        badge: PresenceDot {
            objectName: "chatRowDot"
            visible: !row.group && row.hasDot
            look: row.look
            presence: row.presence
            size: 12
        }
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Item {
            width: parent.width
            height: titleText.implicitHeight
            Text {
                id: titleText
                objectName: "chatRowTitle"
                width: parent.width - (whenText.text !== "" ? whenText.implicitWidth + 8 : 0)
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: row.look.ink
                font.pixelSize: 15
                font.weight: row.emphasised ? Font.Bold : Font.DemiBold
            }
            Text {
                id: whenText
                objectName: "chatRowWhen"
                anchors.right: parent.right
                anchors.baseline: titleText.baseline
                textFormat: Text.PlainText
                text: row.when
                color: row.emphasised ? row.look.accent : row.look.soft
                font.pixelSize: 12
                font.weight: row.emphasised ? Font.Bold : Font.Normal
            }
        }
        Item {
            width: parent.width
            height: Math.max(secondRow.implicitHeight, 18)
            Row {
                id: secondRow
                width: parent.width - (badge.visible ? badge.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Icon {
                    visible: row.roomOpen
                    anchors.verticalCenter: parent.verticalCenter
                    name: "videocam"
                    size: 16
                    color: row.look.accent
                }
                Text {
                    objectName: "chatRowSecond"
                    width: parent.width - (row.roomOpen ? 20 : 0)
                    text: row.second
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.roomOpen ? row.look.accent : row.look.soft
                    font.pixelSize: 13
                }
            }
            CountBadge {
                id: badge
                objectName: "chatRowBadge"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: row.emphasised
                look: row.look
                count: row.unread
            }
        }
    }
}
