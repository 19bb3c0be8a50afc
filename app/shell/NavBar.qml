import QtQuick

// The six tabs side by side on a panel strip with a line along its top.
Rectangle {
    id: bar

    required property var state

    objectName: "navBar"
    implicitHeight: 62 + 12
    color: state.look.panel

    Rectangle {
        width: parent.width
        height: 1
        color: bar.state.look.line
    }
    Row {
        y: 6
        width: parent.width
        Repeater {
            model: 6
            NavItem {
                state: bar.state
                width: bar.width / 6
            }
        }
    }
}
