import QtQuick
import Tellwick.Ui
import Tellwick.Contacts

// One contact: the avatar, the name over the number and the call button. A
// click or Enter opens the editor on it; the tile being edited is tinted.
//
// Hooks for the chat screens: `appUserBadge` hangs on the avatar and
// `messageButton` goes before the call button, both only for a number that
// is one of the business's app lines. Their items find the contact in
// `parent.name` and `parent.number` (the loader's).
Rectangle {
    id: tile

    required property var look
    required property var book
    property Component appUserBadge: null
    property Component messageButton: null

    // The row's roles (ContactsModel).
    required property int index
    required property string name
    required property string number
    required property bool editing
    required property bool appUser
    required property string callName
    required property string description

    height: 70
    radius: 16
    color: editing ? look.tint : look.panel
    border.color: editing ? look.tint2 : look.line
    border.width: 1
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.description: "Edit contact"
    Accessible.focusable: true
    Accessible.onPressAction: tile.book.openContactEditor(tile.index)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            tile.book.openContactEditor(tile.index)
            event.accepted = true
        }
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: tile.book.openContactEditor(tile.index)
    }

    Avatar {
        id: avatar
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        look: tile.look
        name: tile.name
        size: 42
        badge: Loader {
            property string name: tile.name
            property string number: tile.number
            active: tile.appUser && tile.appUserBadge !== null
            sourceComponent: tile.appUserBadge
        }
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: 12
        anchors.right: actions.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.name
            color: tile.look.ink
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: tile.number
            color: tile.look.soft
            font.pointSize: Units.points(12.5)
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Loader {
            property string name: tile.name
            property string number: tile.number
            anchors.verticalCenter: parent.verticalCenter
            active: tile.appUser && tile.messageButton !== null
            visible: active
            sourceComponent: tile.messageButton
        }
        CallRoundButton {
            objectName: "callContact"
            look: tile.look
            tip: "Call"
            semanticLabel: tile.callName
            action: () => tile.book.callContactAt(tile.index)
        }
    }
    FocusRing {
        colour: tile.look.accent
        cornerRadius: tile.radius
    }
}
