import QtQuick
import Tellwick.Ui

// A person callers may ask for by name: adding one, or editing, removing or
// putting back one of the staff list.
EditorDialog {
    id: dialog

    objectName: "staffDialog"
    title: editor.heading
    note: "Callers ask for this person by name. Use the extension for a room phone on this system, or a direct number for anyone else. With neither, calls are not put through to them."
    firstField: name

    Field {
        id: name
        objectName: "staffName"
        width: parent.width
        look: dialog.look
        field: dialog.editor.name
        label: "Name"
        hint: "Rosa Flynn"
        keyboard: Qt.ImhNoPredictiveText
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }
    Field {
        width: parent.width
        look: dialog.look
        field: dialog.editor.title
        label: "Title (optional)"
        hint: "Dr"
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }
    Field {
        width: parent.width
        look: dialog.look
        field: dialog.editor.extension
        label: "Extension"
        hint: "201"
        keyboard: Qt.ImhDigitsOnly
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }
    Field {
        width: parent.width
        look: dialog.look
        field: dialog.editor.phone
        label: "Or direct number"
        hint: "087 123 4567"
        keyboard: Qt.ImhDialableCharactersOnly
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }

    buttons: [
        FormButton {
            objectName: "staffSave"
            width: Math.max(90, implicitWidth)
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: dialog.editor.saveLabel
            action: () => dialog.editor.save()
        },
        FormButton {
            width: 90
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Cancel"
            labelColour: dialog.look.soft
            action: () => dialog.editor.cancel()
        },
        FormButton {
            objectName: "staffRemove"
            visible: dialog.editor.removable
            width: 90
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Remove"
            labelColour: dialog.look.red
            action: () => dialog.editor.remove()
        },
        FormButton {
            objectName: "staffPutBack"
            visible: dialog.editor.restorable
            width: Math.max(90, implicitWidth)
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Put back"
            action: () => dialog.editor.putBack()
        }
    ]
}
