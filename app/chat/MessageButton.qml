import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// Beside a contact whose number is one of the business's app lines: a small
// accent pill that opens the direct chat with that line.
FlatButton {
    id: button

    required property var newChat
    required property string name
    required property string number

    objectName: "messageButton"
    width: label.implicitWidth + 44
    height: 32
    radius: 16
    fill: look.withOpacity(look.accent, 0.12)
    hoverFill: look.withOpacity(look.accent, 0.22)
    accessibleName: "Message " + name
    action: () => newChat.messageNumber(number)
    ToolTip.visible: hovered || activeFocus
    ToolTip.text: "Message " + name
    ToolTip.delay: 600

    Row {
        anchors.centerIn: parent
        spacing: 4
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "chat"
            size: 16
            color: button.look.accent
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: "Message"
            color: button.look.accent
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }
}
