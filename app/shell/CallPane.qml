import QtQuick
import Tellwick.Call

// The wide layout's call pane.
Rectangle {
    id: pane

    required property var state

    color: state.look.panel2

    CallScreen {
        anchors.fill: parent
        state: pane.state
        wide: true
    }
}
