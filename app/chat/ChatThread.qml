import QtQuick

// The open conversation: its header, the messages and the composer. `wide`
// when it fills the desktop layout's main pane beside the chat list.
Item {
    id: thread

    required property var state
    property bool wide: false

    objectName: "chatThread"
}
