import QtQuick
import Tellwick.Ui

// "Conference": the room this call moves to, offered filled in. Enter or
// "Move to room" moves it, Escape or "Cancel" keeps the call as it is.
CallDialog {
    id: dialog

    which: "conference"
    title: "Conference"
    actionLabel: "Move to room"
    onAccepting: controls.acceptConference(controls.roomNumber.text)
    onOpened: room.takeFocus()

    contentItem: Column {
        spacing: 12

        Text {
            id: explanation
            width: parent.width
            text: "Moves this call into a conference room, then joins you to it. Anyone on your business can dial the room number to join."
            color: dialog.look.soft
            font.pointSize: Units.points(14)
            lineHeight: 1.25
            wrapMode: Text.Wrap
        }
        Column {
            width: parent.width
            Field {
                id: room
                objectName: "roomNumber"
                width: parent.width
                look: dialog.look
                field: dialog.controls.roomNumber
                label: "Room number"
                keyboard: Qt.ImhDigitsOnly
                onAccepted: dialog.accepting()
                Accessible.description: hint.text
            }
            Text {
                id: hint
                x: 14
                y: -8
                text: "8000 to 8999"
                color: dialog.look.soft
                font.pointSize: Units.points(12)
                Accessible.ignored: true
            }
        }
    }
}
