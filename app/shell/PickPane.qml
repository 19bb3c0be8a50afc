import QtQuick
import Tellwick.Ui

// The wide layout's pane while nothing in its list is picked.
Rectangle {
    id: pane

    required property var state
    required property string icon
    required property string title
    required property string text

    color: state.look.panel2

    EmptyPane {
        anchors.fill: parent
        look: pane.state.look
        icon: pane.icon
        title: pane.title
        text: pane.text
    }
}
