import QtQuick
import Tellwick.Ui

// On a contact's avatar when the number is one of the business's app lines:
// an accent circle with a ring in the background colour and a chat icon.
Rectangle {
    required property var look

    objectName: "appUserBadge"
    width: 17
    height: 17
    radius: 8.5
    color: look.accent
    border.width: 2
    border.color: look.bg
    Accessible.role: Accessible.StaticText
    Accessible.name: "Has the app"

    Icon {
        anchors.centerIn: parent
        name: "chat_bubble"
        size: 9
        color: parent.look.onAccent
    }
}
