import QtQuick

// A small heading over a group: upper case, bold, grey, widely spaced,
// followed by a small gap.
Item {
    id: root

    required property var look
    property string text

    implicitHeight: label.implicitHeight + 8
    implicitWidth: label.implicitWidth

    Text {
        id: label

        textFormat: Text.PlainText
        text: root.text.toUpperCase()
        color: root.look.soft
        font.pixelSize: 12
        font.weight: Font.Bold
        font.letterSpacing: 1.2
        Accessible.role: Accessible.Heading
        Accessible.name: root.text
    }
}
