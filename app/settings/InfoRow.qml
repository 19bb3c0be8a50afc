import QtQuick

// A label and its value: the label in a fixed column of 108, small and grey;
// the value beside it, or "—" when it is empty.
Row {
    id: row

    required property var look
    property string label
    property string value

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + (value === "" ? "none" : value)

    Text {
        width: 108
        textFormat: Text.PlainText
        text: row.label
        color: row.look.soft
        font.pixelSize: 13
    }
    Text {
        width: row.width - 116
        text: row.value === "" ? "—" : row.value
        textFormat: Text.PlainText
        color: row.look.ink
        font.pixelSize: 13
        font.weight: Font.Medium
        wrapMode: Text.Wrap
    }
}
