import QtQuick
import TestApp

TestRoot {
    id: root
    property string greeting: "none"

    Rectangle {
        anchors.fill: parent
        color: "#1d6fa5"
    }
    Column {
        anchors.centerIn: parent
        spacing: 16
        Text {
            text: root.greeting
            color: "white"
            font.pixelSize: 48
        }
        Repeater {
            model: 6
            Rectangle {
                width: 320
                height: 10
                radius: 5
                color: Qt.hsla(index / 6, 0.6, 0.6, 1)
            }
        }
    }
}
