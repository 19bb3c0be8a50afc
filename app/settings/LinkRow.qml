import QtQuick
import Tellwick.Ui

// A row that opens something: an icon, a value line (red for an error), a
// line under it and, when it leads somewhere, a chevron.
FlatButton {
    id: row

    property string icon
    property string value
    property bool valueRed: false
    property string note
    property bool noteRed: false
    property bool chevron: true
    property color iconColour: look.soft
    property bool struck: false
    property bool accented: false
    property string presence: ""

    implicitHeight: Math.max(52, lines.implicitHeight + 16)
    radius: 10
    hoverFill: look.withOpacity(look.accent, 0.08)
    accessibleName: note === "" ? value : value + ", " + note

    Icon {
        id: glyph
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        name: row.icon
        size: 22
        color: row.iconColour
        PresenceDot {
            visible: row.presence !== ""
            look: row.look
            presence: row.presence
            size: 9
            anchors.right: parent.right
            anchors.bottom: parent.bottom
        }
    }
    Column {
        id: lines
        anchors.left: glyph.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: row.chevron ? 36 : 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.value
            textFormat: Text.PlainText
            color: row.valueRed ? row.look.redText : row.struck ? row.look.soft : row.accented ? row.look.accent : row.look.ink
            font.pixelSize: 14
            font.weight: Font.Medium
            font.strikeout: row.struck
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            visible: row.note !== ""
            text: row.note
            textFormat: Text.PlainText
            color: row.noteRed ? row.look.redText : row.look.soft
            font.pixelSize: 12
            wrapMode: Text.Wrap
        }
    }
    Icon {
        visible: row.chevron
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron_right"
        size: 20
        color: row.look.soft
    }
}
