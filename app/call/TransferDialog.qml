import QtQuick
import Tellwick.Ui

// "Transfer call": the number to hand the caller to. Enter or "Transfer"
// transfers, Escape or "Cancel" keeps the call.
CallDialog {
    id: dialog

    which: "transfer"
    title: "Transfer call"
    actionLabel: "Transfer"
    onAccepting: controls.acceptTransfer(controls.transferNumber.text)
    onOpened: number.takeFocus()

    contentItem: Field {
        id: number
        objectName: "transferNumber"
        look: dialog.look
        field: dialog.controls.transferNumber
        label: "Number to transfer to"
        keyboard: Qt.ImhDialableCharactersOnly
        onAccepted: dialog.accepting()
    }
}
