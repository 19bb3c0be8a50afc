import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// One message: who called and when, what they said, its chips and the
// "Call" button. A click, Enter or Space marks it seen; a swipe towards the
// start (or Delete) asks before it is deleted for the whole business.
SwipeDelegate {
    id: tile

    required property var look
    required property var messages
    // The row's roles (MessagesModel).
    required property string messageId
    required property string title
    required property string when
    required property string said
    required property string callerNumber
    required property bool unseen
    required property bool urgent
    required property bool ringBack
    required property string description

    signal deleteWanted(string id, var tile)
    signal callWanted(string name, string number)

    readonly property bool live: messageId !== ""
    readonly property color red: look.dark ? "#F87171" : "#D03539"
    readonly property color indigo: look.dark ? "#818CF8" : "#4F46E5"
    readonly property color green: look.dark ? "#23A45D" : "#15803D"

    objectName: "messageTile"
    padding: 14
    topPadding: 12
    bottomPadding: 12
    focusPolicy: live ? Qt.StrongFocus : Qt.NoFocus
    swipe.enabled: live
    Accessible.name: description
    Accessible.description: live ? "Marks it seen. Delete removes it." : ""
    onClicked: if (live) messages.tap(messageId)
    swipe.onCompleted: tile.deleteWanted(tile.messageId, tile)
    Keys.onPressed: event => {
        if (!tile.live)
            return
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            tile.messages.tap(tile.messageId)
            event.accepted = true
        } else if (event.key === Qt.Key_Delete) {
            tile.deleteWanted(tile.messageId, tile)
            event.accepted = true
        }
    }

    background: Rectangle {
        radius: 14
        color: tile.look.panel
        border.width: tile.unseen ? 1.5 : 1
        border.color: tile.unseen ? tile.indigo : tile.look.line
        FocusRing {
            target: tile
            look: tile.look
            cornerRadius: 14
        }
    }

    swipe.right: Rectangle {
        objectName: "messageDeleteSwipe"
        width: tile.width
        height: tile.height
        anchors.right: parent.right
        radius: 14
        color: tile.look.withOpacity(tile.look.redText, 0.14)
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            name: "delete"
            size: 22
            color: tile.look.redText
        }
    }

    contentItem: Column {
        spacing: 6

        Item {
            width: parent.width
            height: titleText.implicitHeight

            Text {
                id: titleText
                objectName: "messageTitle"
                width: parent.width - (whenText.visible ? whenText.implicitWidth + 10 : 0)
                text: tile.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: tile.look.ink
                font.pixelSize: 15
                font.weight: tile.unseen ? Font.Bold : Font.DemiBold
            }
            Text {
                id: whenText
                objectName: "messageWhen"
                anchors.right: parent.right
                anchors.baseline: titleText.baseline
                visible: tile.when !== ""
                textFormat: Text.PlainText
                text: tile.when
                color: tile.look.soft
                font.pixelSize: 12
            }
        }
        Text {
            objectName: "messageText"
            width: parent.width
            visible: tile.said !== ""
            text: tile.said
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: tile.look.ink
            font.pixelSize: 14
            lineHeight: 1.3
        }
        Item {
            width: parent.width
            height: visible ? Math.max(chips.implicitHeight, callButton.height) : 0
            visible: tile.urgent || tile.ringBack || tile.callerNumber !== ""

            Row {
                id: chips
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                MessageChip {
                    visible: tile.urgent
                    look: tile.look
                    text: "Urgent"
                    colour: tile.red
                }
                MessageChip {
                    visible: tile.ringBack
                    look: tile.look
                    text: "Ring them back"
                    colour: tile.indigo
                }
            }
            FlatButton {
                id: callButton
                objectName: "messageCall"
                anchors.right: parent.right
                visible: tile.callerNumber !== ""
                look: tile.look
                width: callRow.implicitWidth + 20
                height: 30
                radius: 15
                fill: tile.look.withOpacity(tile.green, 0.12)
                hoverFill: tile.look.withOpacity(tile.green, 0.22)
                accessibleName: "Call " + tile.title
                action: () => tile.callWanted(tile.title, tile.callerNumber)

                Row {
                    id: callRow
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "call"
                        size: 16
                        color: tile.green
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Call"
                        color: tile.green
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
}
