import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The small round call button of list tiles: green with a white phone when
// it has an action, a quiet line-coloured circle without one, which is
// disabled but still shows its tip. Assistive tools hear the semantic label
// (the tip when none). Enter or Space presses it when it has the keyboard
// focus.
Item {
    id: round

    required property var look
    property var action: null
    property string tip: "Call"
    property string semanticLabel: ""

    width: 38
    height: 38
    ToolTip.visible: tip !== "" && (area.containsMouse || circle.activeFocus)
    ToolTip.text: tip
    ToolTip.delay: 600

    Rectangle {
        id: circle

        anchors.fill: parent
        radius: 19
        color: round.action ? round.look.callGreen : round.look.line
        enabled: round.action !== null
        activeFocusOnTab: enabled
        Accessible.role: Accessible.Button
        Accessible.name: round.semanticLabel !== "" ? round.semanticLabel : round.tip
        Accessible.focusable: true
        Accessible.onPressAction: if (round.action) round.action()
        Keys.onPressed: event => {
            if (round.action && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
                round.action()
                event.accepted = true
            }
        }

        Icon {
            anchors.centerIn: parent
            name: "call"
            size: 18
            color: round.action ? "white" : round.look.soft
        }
        FocusRing {
            colour: round.look.accent
            cornerRadius: circle.radius
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: round.action ? Qt.LeftButton : Qt.NoButton
        cursorShape: round.action ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: if (round.action) round.action()
    }
}
