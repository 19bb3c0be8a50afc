import QtQuick
import Tellwick.Ui

// The line at the foot of the side menu: who it is, whether it is connected
// and available. A click opens Settings.
FlatButton {
    id: card

    required property var state
    readonly property var account: state.account

    objectName: "accountCard"
    look: state.look
    radius: 14
    fill: look.panel
    border.width: 1
    border.color: look.line
    implicitHeight: column.implicitHeight + 24
    accessibleName: account.name + ", " + account.statusText + (account.presenceWords !== "" ? ", " + account.presenceWords : "")
        + ". Settings"
    action: function () { card.state.navigation.selectTab(5) }

    Column {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 10

        Item {
            width: parent.width
            height: 38
            Avatar {
                id: avatar
                look: card.look
                name: card.account.hasOwnName ? card.account.name : ""
                icon: card.account.hasOwnName ? "" : "person"
                size: 38
                badge: PresenceDot {
                    look: card.look
                    presence: card.account.presence
                    size: 12
                }
            }
            Column {
                anchors.left: avatar.right
                anchors.leftMargin: 10
                anchors.right: gear.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    objectName: "accountName"
                    width: parent.width
                    text: card.account.name
                    textFormat: Text.PlainText
                    color: card.look.ink
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    visible: card.account.lineText !== ""
                    text: card.account.lineText
                    textFormat: Text.PlainText
                    color: card.look.soft
                    font.pointSize: Units.points(12.5)
                    elide: Text.ElideRight
                }
            }
            Icon {
                id: gear
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                name: "settings"
                size: 17
                color: card.look.soft
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: card.look.line
        }
        Item {
            width: parent.width
            height: 18
            StatusDot {
                id: dot
                anchors.verticalCenter: parent.verticalCenter
                color: card.account.connected ? card.look.green : card.look.notRegisteredAmber
            }
            Text {
                objectName: "accountStatus"
                anchors.left: dot.right
                anchors.leftMargin: 8
                anchors.right: words.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: card.account.statusText
                textFormat: Text.PlainText
                color: card.look.soft
                font.pointSize: Units.points(12.5)
                elide: Text.ElideRight
            }
            Text {
                id: words
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: card.account.presenceWords
                color: card.look.soft
                font.pointSize: Units.points(12.5)
            }
        }
    }
}
