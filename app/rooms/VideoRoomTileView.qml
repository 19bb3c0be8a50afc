import QtQuick
import Tellwick.Rooms

// One person in the video room's grid: the feed, rounded, with the name tag
// at the bottom, and a light blue edge while the person talks.
Item {
    id: view

    required property var person

    objectName: "roomTile"
    Accessible.role: Accessible.Graphic
    Accessible.name: person.description

    VideoRoomFeed {
        anchors.fill: parent
        radius: 16
        tile: view.person
        faceSize: 64
    }
    VideoRoomNameTag {
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: 8
        maxWidth: parent.width - 16
        tile: view.person
    }
    Rectangle {
        objectName: "talkingEdge"
        anchors.fill: parent
        radius: 16
        color: "transparent"
        visible: view.person.talking
        border.width: 2
        border.color: "#38BDF8"
    }
}
