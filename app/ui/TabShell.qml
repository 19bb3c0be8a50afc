import QtQuick

// The tab shell of the narrow layout: navigation bar, status bar and the six
// tabs. Laid out in full with the navigation shell.
Item {
    id: shell

    required property var state

    objectName: "tabShell"

    Text {
        anchors.centerIn: parent
        text: shell.state.line.status
        color: shell.state.look.soft
        font.pixelSize: 15
    }
}
