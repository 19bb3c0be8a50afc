import QtQuick
import Tellwick.Ui
import Tellwick.Call

// A small centred line over the call: direction or room, and the line.
Row {
    id: caption

    required property var look
    property string icon
    property string text

    objectName: "callCaption"
    spacing: 7

    Icon {
        anchors.verticalCenter: parent.verticalCenter
        name: caption.icon
        size: 15
        color: caption.look.soft
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: caption.text
        textFormat: Text.PlainText
        color: caption.look.soft
        font.pixelSize: 13
        font.weight: Font.Medium
    }
}
