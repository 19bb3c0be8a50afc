import QtQuick
import Tellwick.Ui

// The line's state in a pill: a dot (green when registered, amber otherwise)
// and "Line " with the user name, or the status text.
Rectangle {
    id: chip

    required property var state
    readonly property var line: state.line
    readonly property string user: line.user.text.trim()

    objectName: "lineChip"
    height: 32
    radius: 16
    implicitWidth: 12 + 8 + 7 + label.implicitWidth + 12
    color: state.look.panel
    border.color: state.look.line
    border.width: 1

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 12
        width: chip.width - 24
        spacing: 7

        StatusDot {
            anchors.verticalCenter: parent.verticalCenter
            color: chip.line.registered ? chip.state.look.green : chip.state.look.notRegisteredAmber
        }
        Text {
            id: label
            objectName: "lineChipText"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 15)
            text: chip.line.registered && chip.user !== "" ? "Line " + chip.user : chip.line.status
            textFormat: Text.PlainText
            color: chip.state.look.soft
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
        }
    }
}
