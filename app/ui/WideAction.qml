import QtQuick
import Tellwick.Ui

// A full-width pill button of the ringing actions.
Rectangle {
    id: wide

    property string icon
    property real iconSize: 22
    property string label
    property color fill
    property color content
    property bool outlined: false
    property var action: null
    property Component iconItem: null

    height: 58
    radius: 29
    color: area.pressed ? Qt.darker(fill, 1.08) : fill
    border.width: outlined ? 1 : 0
    Accessible.role: Accessible.Button
    Accessible.name: label

    Row {
        anchors.centerIn: parent
        spacing: 10

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: wide.iconItem ? wide.iconItem : glyph
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: wide.label
            color: wide.content
            font.pixelSize: 16
            font.weight: Font.DemiBold
        }
    }
    Component {
        id: glyph
        Icon {
            name: wide.icon
            size: wide.iconSize
            color: wide.content
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: if (wide.action) wide.action()
    }
}
