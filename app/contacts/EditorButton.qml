import QtQuick
import Tellwick.Ui

// A wide button of the contacts screens: filled (the accent) or outlined,
// with an optional icon before its label. Enter or Space presses it when
// focused.
Rectangle {
    id: button

    required property var look
    property string label
    property string icon: ""
    property real iconSize: 19
    property color fill: look.accent
    property color content: look.onAccent
    property color edge: "transparent"
    property real labelSize: 15
    property var action: null

    implicitWidth: row.implicitWidth + 40
    implicitHeight: 50
    radius: 10
    color: area.pressed ? look.mix(fill, look.dark ? "white" : "black", 0.08) : fill
    border.width: edge.a > 0 ? 1 : 0
    border.color: edge
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: if (button.action) button.action()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (button.action)
                button.action()
            event.accepted = true
        }
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 8

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: button.icon !== ""
            name: button.icon
            size: button.iconSize
            color: button.content
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: button.label
            color: button.content
            font.pixelSize: button.labelSize
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
    }
    FocusRing {
        colour: button.look.accent
        cornerRadius: button.radius
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (button.action) button.action()
    }
}
