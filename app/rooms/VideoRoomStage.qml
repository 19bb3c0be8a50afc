import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Rooms

// What fills the video room: joining, the failure, this line alone with its
// own picture, the one other full-size with this line's picture in the
// corner, or the grid of everybody.
Item {
    id: stage

    required property VideoRoomPageState room
    // Kept free at the bottom for the control bar.
    property real controlArea: 110

    readonly property int shown: room.stage

    objectName: "roomStage"

    Column {
        objectName: "roomJoining"
        visible: stage.shown === VideoRoomPageState.Stage.Joining
        anchors.centerIn: parent
        spacing: 16

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 36
            running: parent.visible
            palette.dark: "white"
            Accessible.name: "Joining"
        }
        Text {
            text: "Joining the video room…"
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.85)
            font.pixelSize: 15
            font.weight: Font.Medium
        }
    }

    Text {
        objectName: "roomFailure"
        visible: stage.shown === VideoRoomPageState.Stage.Failed
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        text: stage.room.failure
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 16
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    // Alone: this line's own picture, waiting for the others.
    Item {
        objectName: "roomAlone"
        anchors.fill: parent
        visible: stage.shown === VideoRoomPageState.Stage.Alone

        VideoRoomFeed {
            anchors.fill: parent
            tile: stage.room.self
            faceSize: 112
        }
        Rectangle {
            objectName: "waitingPill"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: stage.controlArea + 24
            width: waiting.implicitWidth + 32
            height: 34
            radius: 17
            color: Qt.rgba(0, 0, 0, 0.50)

            Text {
                id: waiting
                anchors.centerIn: parent
                text: "Waiting for the others to join"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }

    // One other: that person full-size, this line in the corner.
    Item {
        objectName: "roomOneOther"
        anchors.fill: parent
        visible: stage.shown === VideoRoomPageState.Stage.OneOther

        VideoRoomFeed {
            objectName: "featuredFeed"
            anchors.fill: parent
            tile: stage.room.featured
            faceSize: 128
        }
        VideoRoomNameTag {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            anchors.leftMargin: 16
            anchors.bottomMargin: stage.controlArea + 18
            maxWidth: 260
            tile: stage.room.featured
        }
        Item {
            objectName: "pictureInPicture"
            width: 108
            height: 152
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 84
            anchors.rightMargin: 16

            Shadows {
                anchors.fill: parent
                radius: 14
                list: [{ color: Qt.rgba(0, 0, 0, 0.45), offset: Qt.point(0, 8), blur: 20 }]
            }
            VideoRoomFeed {
                anchors.fill: parent
                radius: 14
                tile: stage.room.self
                faceSize: 44
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1.5
                border.color: Qt.rgba(1, 1, 1, 0.28)
            }
            Text {
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 8
                text: "You"
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 11
                font.weight: Font.DemiBold
                style: Text.Raised
                styleColor: Qt.rgba(0, 0, 0, 0.5)
            }
        }
    }

    // Two or more others: everybody in a grid that fills the area.
    Item {
        id: area

        readonly property var grid: stage.room.gridFor(stage.room.tiles.count, width, height)

        objectName: "roomGrid"
        visible: stage.shown === VideoRoomPageState.Stage.Grid
        x: 10
        y: 76
        width: parent.width - 20
        height: parent.height - 76 - stage.controlArea

        Grid {
            columns: area.grid.columns
            spacing: area.grid.gap

            Repeater {
                model: area.visible ? stage.room.tiles : null

                VideoRoomTileView {
                    required property var tile

                    width: area.grid.tileWidth
                    height: area.grid.tileHeight
                    person: tile
                }
            }
        }
    }
}
