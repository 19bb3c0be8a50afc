import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// A round icon button with its tip as tooltip and accessible name; the
// pressed look is a tint. Enter or Space presses it when focused.
Rectangle {
    id: button

    required property var look
    property string icon
    property real iconSize: 20
    property color iconColour: look.soft
    property string tip
    property var action: null

    width: 40
    height: 40
    radius: 20
    color: area.pressed ? look.tint2 : area.containsMouse ? look.tint : "transparent"
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: tip
    Accessible.focusable: true
    Accessible.onPressAction: if (button.action) button.action()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (button.action)
                button.action()
            event.accepted = true
        }
    }
    ToolTip.visible: tip !== "" && (area.containsMouse || activeFocus)
    ToolTip.text: tip
    ToolTip.delay: 600

    Icon {
        anchors.centerIn: parent
        name: button.icon
        size: button.iconSize
        color: button.iconColour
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
