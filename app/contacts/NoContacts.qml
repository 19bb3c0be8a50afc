import QtQuick
import Tellwick.Ui
import Tellwick.Contacts

// What the contacts list shows while the phone book is empty, with a button
// that opens the editor for a new contact.
Item {
    id: empty

    required property var look
    required property var book

    objectName: "noContacts"

    Column {
        anchors.centerIn: parent
        width: Math.min(320, empty.width - 48)
        spacing: 10

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "group"
            size: 38
            color: empty.look.soft
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No contacts yet"
            color: empty.look.ink
            font.pixelSize: 16
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Anyone you add here is named on the call screen when they ring in, instead of a bare number."
            color: empty.look.soft
            font.pixelSize: 13
            lineHeight: 1.45
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 6
        }
        EditorButton {
            objectName: "addFirstContact"
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth
            height: 44
            radius: height / 2
            look: empty.look
            icon: "person_add"
            label: "Add contact"
            labelSize: 14
            action: () => empty.book.openContactEditor(-1)
        }
    }
}
