import QtQuick

// Three bars that stand up in light blue while the person talks and lie
// low in faint white otherwise.
Item {
    id: bars

    property bool talking: false

    objectName: "talkingBars"
    width: 13
    height: 12
    Accessible.ignored: true

    Repeater {
        model: [6, 11, 8]

        Rectangle {
            required property int index
            required property int modelData

            objectName: "talkingBar"
            x: index * 5
            anchors.bottom: parent.bottom
            width: 3
            height: bars.talking ? modelData : 3
            radius: 1.5
            color: bars.talking ? "#38BDF8" : Qt.rgba(1, 1, 1, 0.54)
        }
    }
}
