import QtQuick
import Tellwick.Ui
import Tellwick.Call

// The remote video filling a rounded stage, the local camera as a mirrored
// picture-in-picture in the top-right corner, and the peer's name tag.
Item {
    id: stage

    required property var look
    required property var call
    required property var state

    objectName: "videoStage"

    Rectangle {
        // Remote video (cover, not mirrored) over the stage colour.
        objectName: "remoteVideo"
        anchors.fill: parent
        radius: 18
        color: "#0B0F14"

        VideoView {
            objectName: "remoteVideoView"
            anchors.fill: parent
            radius: parent.radius
            surface: stage.state.video.remoteSurface
        }
    }

    Item {
        id: pip
        objectName: "pictureInPicture"
        width: 100
        height: 140
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 12
        anchors.rightMargin: 12

        Shadows {
            anchors.fill: parent
            radius: 16
            list: [{ color: Qt.rgba(0, 0, 0, 0.45), offset: Qt.point(0, 8), blur: 24 }]
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "#1B1F24"
            border.color: "#47FFFFFF"
            border.width: 1.5
        }
        VideoView {
            // Our camera, mirrored; hidden while it is switched off.
            objectName: "localVideoView"
            anchors.fill: parent
            anchors.margins: 1.5
            radius: 14.5
            mirrored: true
            visible: !stage.call.cameraOff
            surface: stage.state.video.localSurface
        }
        Icon {
            objectName: "cameraOffIcon"
            anchors.centerIn: parent
            visible: stage.call.cameraOff
            name: "videocam_off"
            size: 22
            color: Qt.rgba(1, 1, 1, 0.70)
        }
    }

    Rectangle {
        objectName: "nameTag"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.leftMargin: 12
        anchors.bottomMargin: 12
        height: 30
        radius: 15
        width: Math.min(240, tagText.implicitWidth + 24)
        color: Qt.rgba(0, 0, 0, 0.50)

        Text {
            id: tagText
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 240 - 24)
            text: stage.call.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 13
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }
    }
}
