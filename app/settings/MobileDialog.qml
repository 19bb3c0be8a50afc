import QtQuick
import Tellwick.Ui

// "Your mobile number": the number colleagues' phones know this line by.
EditorDialog {
    id: dialog

    objectName: "mobileDialog"
    title: "Your mobile number"
    note: "Only people in your business can see it. Their phones use it to recognise you in their contacts."
    firstField: mobile

    Field {
        id: mobile
        width: parent.width
        look: dialog.look
        field: dialog.editor.mobile
        label: "Mobile number"
        hint: "087 123 4567"
        keyboard: Qt.ImhDialableCharactersOnly
        onAccepted: if (!dialog.editor.saving) dialog.editor.save()
    }

    buttons: [
        FormButton {
            objectName: "mobileSave"
            width: 90
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Save"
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
            objectName: "mobileStopSharing"
            visible: dialog.editor.canStopSharing
            width: Math.max(90, implicitWidth)
            look: dialog.look
            textOnly: true
            enabled: !dialog.editor.saving
            label: "Stop sharing"
            labelColour: dialog.look.red
            action: () => dialog.editor.stopSharing()
        }
    ]
}
