import QtQuick
import Tellwick.Ui

// A centred placeholder: an icon, a title and a short text under it.
Item {
    id: pane

    required property var look
    property string icon
    property string title
    property string text

    Column {
        anchors.centerIn: parent
        width: Math.min(320, pane.width - 48)
        spacing: 10

        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: pane.icon
            size: 38
            color: pane.look.soft
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: pane.title
            color: pane.look.ink
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: pane.text
            color: pane.look.soft
            font.pixelSize: 13
            lineHeight: 1.45
            wrapMode: Text.Wrap
        }
    }
}
