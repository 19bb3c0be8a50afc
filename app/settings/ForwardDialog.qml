import QtQuick
import Tellwick.Ui

// "Forward number": where the agent puts through callers who ask for a
// person. Removing it is asked about first.
EditorDialog {
    id: dialog

    objectName: "forwardDialog"
    title: "Forward number"
    note: "An Irish number, or a three-digit extension."
    firstField: number

    Field {
        id: number
        width: parent.width
        look: dialog.look
        field: dialog.editor.number
        label: "Forward number"
        hint: "087 123 4567"
        keyboard: Qt.ImhDialableCharactersOnly
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }

    buttons: [
        FormButton {
            objectName: "forwardSave"
            width: Math.max(90, implicitWidth)
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: dialog.editor.saveLabel
            action: () => dialog.editor.save()
        },
        FormButton {
            objectName: "forwardCancel"
            width: 90
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Cancel"
            labelColour: dialog.look.soft
            action: () => dialog.editor.cancel()
        },
        FormButton {
            objectName: "forwardClear"
            visible: dialog.editor.canClear
            width: 90
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Clear"
            labelColour: dialog.look.red
            action: () => dialog.editor.clear()
        }
    ]
}
