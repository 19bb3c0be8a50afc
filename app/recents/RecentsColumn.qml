import QtQuick
import Tellwick.Recents

// The wide layout's recents column: the header ("Clear" only where
// `showClear` asks for it and there are calls), the All/Missed filter and
// the calls under their day headings; "No missed calls" when the filter
// hides every call, the no-history view when there are none.
Item {
    id: column

    required property var state
    property bool showClear: false
    readonly property var look: state.look
    readonly property var recents: state.recents

    objectName: "recentsColumn"

    Item {
        id: header
        width: parent.width
        height: 58

        Text {
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            text: "Recents"
            color: column.look.ink
            font.pixelSize: 21
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ClearButton {
            visible: column.showClear && !column.recents.noHistory
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            look: column.look
            action: () => clearDialog.open()
        }
    }

    Segmented {
        id: filter
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        height: implicitHeight
        look: column.look
        missedOnly: column.recents.missedOnly
        onChose: missedOnly => column.recents.missedOnly = missedOnly
    }

    Item {
        id: body
        anchors.top: filter.bottom
        anchors.topMargin: 6
        anchors.bottom: parent.bottom
        width: parent.width

        HistoryList {
            objectName: "recentsColumnList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: count > 0
            look: column.look
            recents: column.recents
            model: column.recents.columnCalls
            desk: true
        }
        EmptyPane {
            objectName: "noMissedCalls"
            anchors.fill: parent
            visible: column.recents.noMissedCalls
            look: column.look
            icon: "call_missed"
            title: "No missed calls"
            text: "Calls nobody answered show up here."
        }
        NoHistory {
            anchors.fill: parent
            visible: column.recents.noHistory
            look: column.look
        }
    }

    ClearHistoryDialog {
        id: clearDialog
        look: column.look
        history: column.state.history
    }
}
