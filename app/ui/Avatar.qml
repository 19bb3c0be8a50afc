import QtQuick
import Tellwick.Ui

// A circle with a person's initials in the colours picked from the name, or
// an icon (the person glyph when the name gives no initials). A badge item
// may hang over its bottom-right corner.
Item {
    id: avatar

    required property var look
    property string name
    property real size: 40
    property string icon: ""
    property alias badge: badgeHolder.data

    readonly property string initials: look.initialsOf(name)

    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: avatar.size / 2
        color: avatar.look.dark, avatar.look.avatarBackground(avatar.name)
    }
    Icon {
        anchors.centerIn: parent
        visible: avatar.icon !== "" || avatar.initials === ""
        name: avatar.icon !== "" ? avatar.icon : "person"
        size: 0.46 * avatar.size
        color: avatar.look.dark, avatar.look.avatarForeground(avatar.name)
    }
    Text {
        anchors.centerIn: parent
        visible: avatar.icon === "" && avatar.initials !== ""
        text: avatar.initials
        textFormat: Text.PlainText
        color: avatar.look.dark, avatar.look.avatarForeground(avatar.name)
        font.pointSize: Units.points(0.38 * avatar.size)
        font.weight: Font.DemiBold
        font.letterSpacing: 0.2
        lineHeight: 1.0
    }
    Item {
        id: badgeHolder
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.rightMargin: -1
        anchors.bottomMargin: -1
        width: childrenRect.width
        height: childrenRect.height
    }
}
