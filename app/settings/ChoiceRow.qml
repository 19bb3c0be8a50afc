import QtQuick
import Tellwick.Ui

// A choice of a list: a radio mark (filled when chosen), a title (bolder when
// chosen) and an optional subtitle. A click, Enter or Space chooses it.
FlatButton {
    id: row

    property string title
    property string subtitle
    property bool chosen: false

    implicitHeight: subtitle === "" ? 40 : 52
    radius: 10
    hoverFill: look.withOpacity(look.accent, 0.08)
    opacity: enabled ? 1 : 0.55
    accessibleName: title + (chosen ? ", chosen" : "")
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: chosen

    Rectangle {
        id: mark
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: row.chosen ? row.look.accent : row.look.soft
        Rectangle {
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            visible: row.chosen
            color: row.look.accent
        }
    }
    Column {
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: row.title
            color: row.look.ink
            font.pixelSize: 14
            font.weight: row.chosen ? Font.DemiBold : Font.Normal
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            visible: row.subtitle !== ""
            textFormat: Text.PlainText
            text: row.subtitle
            color: row.look.soft
            font.pixelSize: 12
            elide: Text.ElideRight
        }
    }
}
