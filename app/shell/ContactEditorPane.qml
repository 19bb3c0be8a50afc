import QtQuick
import Tellwick.Contacts

// The wide layout's contact editor, at most 460 wide.
Rectangle {
    id: pane

    required property var state

    objectName: "contactEditorPane"
    color: state.look.panel2

    ContactEditor {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(460, parent.width - 48)
        height: parent.height
        state: pane.state
    }
}
