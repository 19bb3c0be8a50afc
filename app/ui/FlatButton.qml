import QtQuick
import Tellwick.Ui

// A rectangular button for rows, cards and pills: a fill (another when
// hovered), any content, a click or Enter or Space runs the action, the focus
// ring shows while it has the keyboard focus. Without an action it takes no
// input and no focus.
Rectangle {
    id: button

    required property var look
    property var action: null
    property string accessibleName: ""
    property color fill: "transparent"
    property color hoverFill: fill
    readonly property bool hovered: area.containsMouse
    default property alias content: holder.data

    color: hovered ? hoverFill : fill
    activeFocusOnTab: action !== null
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName
    Accessible.focusable: action !== null
    Accessible.onPressAction: button.run()
    Keys.onReturnPressed: button.run()
    Keys.onEnterPressed: button.run()
    Keys.onSpacePressed: button.run()

    function run() {
        if (button.action)
            button.action()
    }

    Item {
        id: holder
        anchors.fill: parent
    }
    FocusRing {
        look: button.look
        cornerRadius: button.radius
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: button.action !== null
        hoverEnabled: true
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: button.run()
    }
}
