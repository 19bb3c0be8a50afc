import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The small round call button of list tiles: green with a white phone when
// it has an action, a quiet line-coloured circle without one.
Rectangle {
    id: round

    required property var look
    property var action: null
    property string tip: "Call"

    width: 38
    height: 38
    radius: 19
    color: action ? look.callGreen : look.line
    Accessible.role: Accessible.Button
    Accessible.name: tip
    ToolTip.visible: tip !== "" && area.containsMouse
    ToolTip.text: tip
    ToolTip.delay: 600

    Icon {
        anchors.centerIn: parent
        name: "call"
        size: 18
        color: round.action ? "white" : round.look.soft
    }
    MouseArea {
        id: area
        anchors.fill: parent
        enabled: round.action !== null
        hoverEnabled: true
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: round.action()
    }
}
