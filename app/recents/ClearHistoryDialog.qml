import QtQuick
import Tellwick.Ui

// Asks before the whole call history goes; only "Clear" clears it.
ConfirmDialog {
    required property var history

    objectName: "clearHistoryDialog"
    title: "Clear all calls?"
    text: "This empties the call list on this device. It cannot be undone, and it changes nothing for anyone else."
    actionLabel: "Clear"
    onConfirmed: history.clearHistory()
}
