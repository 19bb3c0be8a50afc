import QtQuick
import Tellwick.Ui
import Tellwick.Rooms

// The video room, covering the whole window on a near-black background: the
// stage, the shades that keep white text readable, the header and the bar
// of controls. Escape is "go back", which leaves the room; M and V switch
// the microphone and the camera.
FocusScope {
    id: page

    required property VideoRoomPageState room
    required property var look

    // Room kept free at the bottom for the control bar.
    readonly property real controlArea: 110

    objectName: "videoRoomPage"
    focus: true
    Accessible.role: Accessible.Pane
    Accessible.name: "Video room: " + room.title

    Keys.onPressed: event => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier))
            return
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            page.room.leave()
            event.accepted = true
        } else if (event.key === Qt.Key_M) {
            page.room.toggleMic()
            event.accepted = true
        } else if (event.key === Qt.Key_V) {
            page.room.toggleCam()
            event.accepted = true
        }
    }

    // Nothing reaches the main window underneath.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: "#0A0B0D"
    }

    VideoRoomStage {
        anchors.fill: parent
        room: page.room
        controlArea: page.controlArea
    }

    Rectangle {
        objectName: "topShade"
        width: parent.width
        height: 140
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.55) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        objectName: "bottomShade"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 210
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.60) }
        }
    }

    Column {
        objectName: "roomHeader"
        x: 20
        y: 16
        width: parent.width - 40 - 140
        spacing: 2

        Text {
            objectName: "roomTitle"
            width: parent.width
            text: page.room.title
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 18
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "roomSubtitle"
            width: parent.width
            text: page.room.header
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.72)
            font.pixelSize: 13
            font.weight: Font.Medium
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    Rectangle {
        objectName: "controlBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        width: controls.width + 20
        height: controls.height + 20
        radius: height / 2
        color: Qt.rgba(1, 1, 1, 0.10)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)

        Row {
            id: controls
            anchors.centerIn: parent
            spacing: 14

            VideoRoomControl {
                objectName: "micControl"
                visible: page.room.controlsShown
                look: page.look
                on: page.room.micOn
                icon: on ? "mic" : "mic_off"
                tooltip: page.room.micTooltip
                accessibleName: tooltip
                onTriggered: page.room.toggleMic()
            }
            VideoRoomControl {
                objectName: "camControl"
                visible: page.room.controlsShown
                look: page.look
                on: page.room.camOn
                available: page.room.cameraProblem === ""
                icon: on ? "videocam" : "videocam_off"
                tooltip: page.room.camTooltip
                accessibleName: available ? tooltip : "Camera unavailable: " + page.room.cameraProblem
                onTriggered: page.room.toggleCam()
            }
            PressButton {
                id: leave
                objectName: "leaveButton"
                size: 54
                colour: page.look.hangUpRed
                pressedColour: page.look.mix(page.look.hangUpRed, "black", 0.18)
                shadows: [{ color: page.look.withOpacity(page.look.hangUpRed, 0.34), offset: Qt.point(0, 6), blur: 16 }]
                tooltip: "Leave"
                clock: page.look.clock
                focusColour: "white"
                action: function () { page.room.leave() }

                HangUpIcon {
                    anchors.centerIn: parent
                    size: 0.44 * leave.size
                }
            }
        }
    }
}
