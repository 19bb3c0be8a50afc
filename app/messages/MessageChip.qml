import QtQuick
import Tellwick.Ui

// A small label on a tile: the text in its colour on a rounded fill of the
// same colour, faint.
Rectangle {
    id: chip

    required property var look
    property string text
    property color colour

    implicitWidth: label.implicitWidth + 16
    implicitHeight: 22
    radius: height / 2
    color: look.withOpacity(colour, 0.12)

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: chip.text
        color: chip.colour
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }
}
