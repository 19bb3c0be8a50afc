import QtQuick
import Tellwick.Call
import Tellwick.Rooms

// A person's video covering the area (this line's own camera mirrored) on
// dark grey, or the person's face while there is no picture.
Rectangle {
    id: feed

    required property var tile
    property real faceSize: 64

    color: "#1C1F24"

    VideoView {
        id: video
        objectName: "roomVideo"
        anchors.fill: parent
        radius: feed.radius
        frames: feed.tile.frames
        mirrored: feed.tile.isLocal
    }
    VideoRoomFace {
        anchors.centerIn: parent
        visible: !video.showing
        size: feed.faceSize
        tile: feed.tile
    }
}
