import QtQuick
import Tellwick.Ui

// One entry of a list of actions: its icon, 12 units of space and its label.
// The pointer or the keyboard focus lights it; a click, Enter or Space
// picks it.
Rectangle {
    id: row

    required property var look
    required property var modelData
    signal picked(string key)

    objectName: "action_" + modelData.key
    height: 48
    color: area.containsMouse || activeFocus ? look.tint : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.MenuItem
    Accessible.name: modelData.label
    Accessible.focusable: true
    Accessible.onPressAction: row.picked(row.modelData.key)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            row.picked(row.modelData.key)
            event.accepted = true
        }
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: row.modelData.icon
            size: 20
            color: row.modelData.red ? row.look.redText : row.look.soft
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: row.modelData.label
            color: row.look.ink
            font.pixelSize: 14
            Accessible.ignored: true
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.picked(row.modelData.key)
    }
}
