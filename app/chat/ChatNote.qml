import QtQuick

// A centred, muted note for an empty or blocked chat screen.
Item {
    id: note

    required property var look
    property string text

    implicitHeight: label.implicitHeight + 64

    Text {
        id: label
        objectName: "chatNoteText"
        anchors.centerIn: parent
        width: Math.min(320, note.width - 64)
        horizontalAlignment: Text.AlignHCenter
        text: note.text
        textFormat: Text.PlainText
        color: note.look.soft
        font.pixelSize: 14
        lineHeight: 1.35
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
