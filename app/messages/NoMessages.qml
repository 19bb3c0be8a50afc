import QtQuick
import Tellwick.Ui

// What the Messages screen shows while there are none.
Item {
    id: pane

    required property var look

    objectName: "noMessages"

    Column {
        anchors.centerIn: parent
        width: Math.min(320, pane.width - 32)
        spacing: 10

        TileIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 52
            icon: pane.look.tabs[4].icon
            start: pane.look.tabs[4].tone.start
            end: pane.look.tabs[4].tone.end
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No messages yet"
            color: pane.look.ink
            font.pixelSize: 16
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "When your agent takes a message for you, it lands here."
            color: pane.look.soft
            font.pixelSize: 13
            lineHeight: 1.45
            wrapMode: Text.Wrap
        }
    }
}
