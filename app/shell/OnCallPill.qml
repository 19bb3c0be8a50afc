import QtQuick
import Tellwick.Ui

// In place of "New call" while a call is in progress: "Incoming call" while
// it rings in, else "On call" with the call's timer once it was answered.
Rectangle {
    id: pill

    required property var state
    readonly property var look: state.look
    readonly property var call: state.call
    readonly property color content: call.ringingIn ? look.onAccent : "white"

    objectName: "onCallPill"
    height: 44
    radius: 12
    color: call.ringingIn ? look.accent : "#FF15803D"
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text + (timer.visible ? " " + timer.text : "")

    Icon {
        id: icon
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "call"
        size: 18
        color: pill.content
    }
    Text {
        id: label
        anchors.left: icon.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: pill.call.ringingIn ? "Incoming call" : "On call"
        color: pill.content
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
    Text {
        id: timer
        objectName: "onCallTimer"
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        visible: pill.call.timerRunning
        textFormat: Text.PlainText
        text: pill.call.timerText
        color: "white"
        font.pixelSize: 14
        font.weight: Font.DemiBold
    }
}
