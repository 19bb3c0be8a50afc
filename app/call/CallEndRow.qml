import QtQuick
import Tellwick.Ui
import Tellwick.Call

// "Hand to agent" and the end button: stacked in the narrow layout, side by
// side in the wide one.
Item {
    id: endRow

    required property var look
    required property var call
    property bool wide: false

    objectName: "callEndRow"
    implicitWidth: wide ? pill.width + 28 + endColumn.width : Math.max(pill.width, endColumn.width)
    implicitHeight: wide ? Math.max(pill.height + 13, endColumn.height) : pill.height + 24 + endColumn.height
    width: implicitWidth
    height: implicitHeight

    FlatButton {
        id: pill
        objectName: "handToAgent"
        x: endRow.wide ? 0 : (endRow.width - width) / 2
        y: endRow.wide ? 13 : 0
        height: 46
        width: pillRow.implicitWidth + 40
        radius: 23
        look: endRow.look
        fill: endRow.look.panel
        border.color: endRow.look.line
        border.width: 1
        accessibleName: "Hand to agent"
        action: () => endRow.call.trigger("handToAgent")

        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 8
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "support_agent"
                size: 19
                color: endRow.look.dark ? "#818CF8" : "#4F46E5"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Hand to agent"
                color: endRow.look.ink
                font.pointSize: Units.points(14.5)
                font.weight: Font.Medium
            }
        }
    }
    Column {
        id: endColumn
        x: endRow.wide ? pill.width + 28 : (endRow.width - width) / 2
        y: endRow.wide ? 0 : pill.height + 24
        spacing: 8

        EndButton {
            anchors.horizontalCenter: parent.horizontalCenter
            look: endRow.look
            size: endRow.wide ? 72 : 76
            action: function () { endRow.call.trigger("hangup") }
        }
        Text {
            visible: endRow.wide
            anchors.horizontalCenter: parent.horizontalCenter
            text: "End call"
            color: endRow.look.ink
            font.pointSize: Units.points(12.5)
            font.weight: Font.Medium
        }
    }
}
