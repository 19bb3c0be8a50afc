import QtQuick
import Tellwick.Ui
import Tellwick.Call

// Answer, reject and (until used) ignore.
Column {
    id: ringing

    required property var look
    required property var call

    objectName: "ringingActions"
    spacing: 12

    WideAction {
        objectName: "answerButton"
        width: parent.width
        label: "Answer"
        icon: ringing.call.answerIcon
        fill: ringing.look.callGreen
        content: "white"
        action: function () { ringing.call.trigger(ringing.call.offersVideo ? "answerVideo" : "answer") }
    }
    WideAction {
        objectName: "rejectButton"
        width: parent.width
        label: "Reject"
        fill: ringing.look.hangUpRed
        content: "white"
        iconItem: Component { HangUpIcon { size: 24 } }
        action: function () { ringing.call.trigger("reject") }
    }
    WideAction {
        objectName: "ignoreButton"
        visible: !ringing.call.ignored
        width: parent.width
        label: "Ignore"
        icon: "notifications_off"
        iconSize: 20
        fill: ringing.look.panel
        content: ringing.look.soft
        outlined: true
        border.color: ringing.look.line
        action: function () { ringing.call.trigger("ignore") }
    }
}
