import QtQuick
import Tellwick.Ui

// The recents header's "Clear": a small text button in the muted colour.
Rectangle {
    id: button

    required property var look
    property var action: null

    objectName: "clearHistoryButton"
    implicitWidth: label.implicitWidth + 20
    implicitHeight: 32
    radius: 8
    color: area.containsMouse ? look.tint : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: "Clear all calls"
    Accessible.focusable: true
    Accessible.onPressAction: if (button.action) button.action()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (button.action)
                button.action()
            event.accepted = true
        }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: "Clear"
        color: button.look.soft
        font.pixelSize: 13
        Accessible.ignored: true
    }
    FocusRing {
        colour: button.look.accent
        cornerRadius: button.radius
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: if (button.action) button.action()
    }
}
