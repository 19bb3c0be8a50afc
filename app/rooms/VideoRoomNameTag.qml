import QtQuick
import Tellwick.Ui

// A person's name on a half-transparent pill, after a crossed-out
// microphone when muted or else the talking bars.
Rectangle {
    id: tag

    required property var tile
    property real maxWidth: 260

    objectName: "nameTag"
    height: 30
    radius: 15
    width: Math.min(maxWidth, row.implicitWidth + 20)
    color: Qt.rgba(0, 0, 0, 0.50)
    Accessible.ignored: true

    Row {
        id: row
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        Icon {
            objectName: "mutedIcon"
            anchors.verticalCenter: parent.verticalCenter
            visible: tag.tile.muted
            name: "mic_off"
            size: 15
            color: "white"
        }
        VideoRoomTalking {
            anchors.verticalCenter: parent.verticalCenter
            visible: !tag.tile.muted
            talking: tag.tile.talking
        }
        Text {
            objectName: "tagName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, tag.maxWidth - 20 - 6 - 15)
            text: tag.tile.name
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
}
