import QtQuick
import Tellwick.Call
import Tellwick.Keypad
import Tellwick.Ui

// The call screen: who the call is with, its state and timer, and what can be
// done. The choices come from CallViewState; this only lays them out.
Fill {
    id: view

    required property var state
    property bool wide: false
    readonly property alias call: callState

    objectName: "callScreen"
    look: state.look

    CallViewState {
        id: callState
        objectName: "callViewState"
        session: view.state.call
        controls: view.state.controls
        video: view.state.video
        line: view.state.line
        camera: view.state.camera
    }

    Column {
        id: column
        width: view.width

        Item { width: 1; height: 18 }
        CallCaption {
            anchors.horizontalCenter: parent.horizontalCenter
            look: view.look
            icon: callState.captionIcon
            text: callState.captionText
        }

        // Avatar, name and subtitle, or the video stage.
        Column {
            id: top
            width: parent.width
            visible: !callState.showsVideoStage

            Item { width: 1; height: view.wide ? 28 : 34 }
            CallAvatar {
                anchors.horizontalCenter: parent.horizontalCenter
                look: view.look
                name: callState.avatarName
                icon: callState.avatarIcon
                ringing: callState.ringingIn
            }
            Item { width: 1; height: 24 }
            Text {
                objectName: "callTitle"
                width: parent.width - 48
                anchors.horizontalCenter: parent.horizontalCenter
                text: callState.title
                textFormat: Text.PlainText
                color: view.look.ink
                font.pixelSize: 29
                font.weight: Font.DemiBold
                font.letterSpacing: -0.3
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Item { width: 1; height: 6 }
            Text {
                objectName: "callSubtitle"
                anchors.horizontalCenter: parent.horizontalCenter
                text: callState.subtitle
                textFormat: Text.PlainText
                color: callState.ringingIn ? view.look.green : view.look.soft
                font.pixelSize: 17
                font.weight: Font.Medium
            }
        }

        Column {
            width: parent.width
            visible: callState.showsVideoStage

            Item { width: 1; height: 14 }
            VideoStage {
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                height: Math.max(220, view.available - 18 - 18 - 14 - 10 - 20 - 18 - bottom.height)
                look: view.look
                call: callState
                state: view.state
            }
            Item { width: 1; height: 10 }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: callState.subtitle
                textFormat: Text.PlainText
                color: view.look.soft
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }

        // Flexible space: pushes the actions to the bottom of a tall window.
        Item {
            width: 1
            height: Math.max(0, view.available - y - gap.height - bottom.height)
        }
        Item {
            id: gap
            width: 1
            height: callState.showsVideoStage ? 18 : 24
        }

        Column {
            id: bottom
            width: parent.width

            RingingActions {
                visible: callState.ringingIn
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width - 40)
                look: view.look
                call: callState
            }

            Column {
                visible: !callState.ringingIn
                width: parent.width

                Column {
                    visible: callState.inCallKeypad
                    width: parent.width
                    DialPad {
                        objectName: "inCallKeypad"
                        anchors.horizontalCenter: parent.horizontalCenter
                        state: view.state
                        keySize: 62
                        width: Math.min(implicitWidth, parent.width - 16)
                        height: implicitHeight
                    }
                    Item { width: 1; height: 6 }
                    Text {
                        id: hide
                        objectName: "hideKeypad"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Hide keypad"
                        color: view.look.soft
                        font.pixelSize: 14
                        font.weight: Font.Medium
                        height: 32
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: callState.trigger("hideKeypad")
                        }
                    }
                }
                CallControls {
                    visible: !callState.inCallKeypad
                    anchors.horizontalCenter: parent.horizontalCenter
                    look: view.look
                    call: callState
                    wide: view.wide
                }
                Item { width: 1; height: 26 }
                CallEndRow {
                    anchors.horizontalCenter: parent.horizontalCenter
                    look: view.look
                    call: callState
                    wide: view.wide
                }
            }
            Item { width: 1; height: 24 }
        }
    }

    // The in-call controls' dialogs, over the whole window.
    OutputDialog { look: view.look; controls: view.state.controls }
    TransferDialog { look: view.look; controls: view.state.controls }
    ConferenceDialog { look: view.look; controls: view.state.controls }
}
