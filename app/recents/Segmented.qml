import QtQuick
import Tellwick.Ui

// The recents column's filter: "All" and "Missed" side by side on a track.
// The chosen segment is a raised panel that slides over in 140 ms. Each
// segment is a radio button for assistive tools; Left and Right, Enter and
// Space choose from the keyboard.
Rectangle {
    id: control

    required property var look
    property bool missedOnly: false
    signal chose(bool missedOnly)

    objectName: "missedFilter"
    implicitHeight: 30 + 2 * padding
    readonly property real padding: 3
    readonly property real segmentWidth: (width - 2 * padding) / 2
    radius: 10
    color: look.bg
    Accessible.role: Accessible.Grouping
    Accessible.name: "Show calls"

    Item {
        id: thumb
        x: control.padding + (control.missedOnly ? control.segmentWidth : 0)
        y: control.padding
        width: control.segmentWidth
        height: 30
        Behavior on x { NumberAnimation { duration: 140; easing.type: Easing.OutCubic } }

        Shadows {
            anchors.fill: parent
            radius: 8
            list: control.look.keyShadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: control.look.panel
        }
    }

    Repeater {
        model: [{ label: "All", missed: false }, { label: "Missed", missed: true }]

        Item {
            id: segment

            required property var modelData
            required property int index
            readonly property bool chosen: modelData.missed === control.missedOnly

            objectName: "segment" + modelData.label
            x: control.padding + index * control.segmentWidth
            y: control.padding
            width: control.segmentWidth
            height: 30
            activeFocusOnTab: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.label
            Accessible.checkable: true
            Accessible.checked: chosen
            Accessible.focusable: true
            Accessible.onPressAction: control.chose(segment.modelData.missed)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                    control.chose(segment.modelData.missed)
                    event.accepted = true
                } else if (event.key === Qt.Key_Left || event.key === Qt.Key_Right) {
                    control.chose(event.key === Qt.Key_Right)
                    event.accepted = true
                }
            }

            Text {
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: segment.modelData.label
                color: segment.chosen ? control.look.ink : control.look.soft
                font.pixelSize: 13
                font.weight: segment.chosen ? Font.DemiBold : Font.Medium
                Behavior on color { ColorAnimation { duration: 140 } }
                Accessible.ignored: true
            }
            FocusRing {
                colour: control.look.accent
                cornerRadius: 8
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: control.chose(segment.modelData.missed)
            }
        }
    }
}
