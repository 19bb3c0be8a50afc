import QtQuick
import Tellwick.Ui
import Tellwick.Keypad

// Video call, call and delete, side by side.
Item {
    id: actions

    required property var state
    property real big: 74

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight + 40

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 30

        GhostButton {
            objectName: "videoCallButton"
            anchors.verticalCenter: parent.verticalCenter
            look: actions.state.look
            icon: "videocam"
            tooltip: "Video call - between app users"
            action: function () { actions.state.dialling.placeCall(true) }
        }
        CallButton {
            objectName: "callButton"
            anchors.verticalCenter: parent.verticalCenter
            look: actions.state.look
            size: actions.big
            tooltip: "Call"
            action: function () { actions.state.dialling.placeCall(false) }
        }
        GhostButton {
            objectName: "deleteButton"
            anchors.verticalCenter: parent.verticalCenter
            look: actions.state.look
            icon: "backspace"
            tooltip: "Delete"
            action: function () { actions.state.dialling.backspace() }
        }
    }
}
