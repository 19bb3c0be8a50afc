import QtQuick
import Tellwick.Ui

// A header's small text button ("Clear", "Refresh").
FlatButton {
    id: button

    property string label

    implicitWidth: text.implicitWidth + 20
    implicitHeight: 32
    radius: 8
    hoverFill: look.tint
    accessibleName: label

    Text {
        id: text
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: button.label
        color: button.look.accent
        font.pixelSize: 13
        font.weight: Font.DemiBold
    }
}
