import QtQuick
import Tellwick.Ui

// A count in a pill: "99+" from 100 on. Red badges keep their red in both
// modes; the others take the accent.
Rectangle {
    id: badge

    required property var look
    property int count: 0
    property bool red: false

    height: 18
    width: Math.max(18, label.implicitWidth + 10)
    radius: 9
    color: red ? look.hangUpRed : look.accent

    Text {
        id: label
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: Badges.text(badge.count)
        color: badge.red ? "white" : badge.look.onAccent
        font.pixelSize: 11
        font.weight: Font.Bold
        lineHeight: 1.1
    }
}
