import QtQuick
import Tellwick.Ui
import Tellwick.Contacts

// The contact editor: back, the title, the name and number fields, the note
// on how the number is dialled, "Save", and for an existing contact the
// two-press delete. Enter in a field saves; Escape goes back without
// saving. The name field takes the keyboard focus when the editor opens.
Fill {
    id: editor

    required property var state
    readonly property var book: state.phoneBook

    objectName: "contactEditor"
    look: state.look

    Component.onCompleted: nameField.takeFocus()

    Column {
        id: column
        x: 20
        width: editor.width - 40
        spacing: 0
        Keys.onEscapePressed: editor.book.closeContactEditor()

        Item {
            width: parent.width
            height: 64

            IconButton {
                id: back
                objectName: "editorBack"
                x: -8
                anchors.verticalCenter: parent.verticalCenter
                look: editor.look
                icon: "arrow_back"
                iconSize: 20
                tip: "Back"
                action: () => editor.book.closeContactEditor()
            }
            Text {
                anchors.left: back.right
                anchors.leftMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: editor.book.editorTitle
                color: editor.look.ink
                font.pixelSize: 16
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        Field {
            id: nameField
            objectName: "contactNameField"
            width: parent.width
            look: editor.look
            field: editor.book.contactName
            label: "Name"
            onAccepted: editor.book.saveContact()
        }
        Field {
            objectName: "contactNumberField"
            width: parent.width
            look: editor.look
            field: editor.book.contactNumber
            label: "Number"
            keyboard: Qt.ImhDialableCharactersOnly
            onAccepted: editor.book.saveContact()
        }
        Text {
            width: parent.width
            text: "Dialled exactly like a number typed on the keypad: 087…, 071…, +353… or a short internal extension."
            color: editor.look.soft
            font.pixelSize: 12
            lineHeight: 1.45
            wrapMode: Text.Wrap
        }
        Item {
            width: 1
            height: 20
        }
        EditorButton {
            objectName: "saveContact"
            width: parent.width
            height: 50
            look: editor.look
            label: "Save"
            action: () => editor.book.saveContact()
        }
        Item {
            width: 1
            height: 12
            visible: editor.book.editIndex >= 0
        }
        EditorButton {
            objectName: "deleteContact"
            visible: editor.book.editIndex >= 0
            width: parent.width
            height: 48
            look: editor.look
            fill: "transparent"
            content: editor.look.red
            edge: editor.book.deleteArmed ? editor.look.red : editor.look.line
            label: editor.book.deleteLabel
            action: () => editor.book.pressDelete()
        }
        Item {
            width: 1
            height: 20
        }
    }
}
