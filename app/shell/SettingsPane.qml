import QtQuick
import Tellwick.Settings

// The wide layout's settings, in a column at most 640 wide.
Rectangle {
    id: pane

    required property var state

    objectName: "settingsPane"
    color: state.look.panel2

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(640, parent.width)
        height: parent.height
        color: pane.state.look.bg

        SettingsTab {
            anchors.fill: parent
            state: pane.state
        }
    }
}
