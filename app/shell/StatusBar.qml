import QtQuick
import Tellwick.Shell

// The business mark and name, and the line chip on the right.
Item {
    id: bar

    required property var state

    objectName: "statusBar"
    implicitHeight: 60

    BusinessMark {
        id: mark
        objectName: "businessMark"
        state: bar.state
        size: 28
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.verticalCenter: parent.verticalCenter
    }
    Text {
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: chip.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        objectName: "businessName"
        text: bar.state.lineSettings.businessName
        textFormat: Text.PlainText
        color: bar.state.look.ink
        font.pixelSize: 16
        font.weight: Font.Bold
        font.letterSpacing: -0.1
        elide: Text.ElideRight
    }
    LineChip {
        id: chip
        state: bar.state
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, bar.width * 0.6)
    }
}
