import QtQuick
import Tellwick.Ui

// A file inside a bubble: its icon, its name (two lines at most) and under
// it "Sending…", the size, or the size and " · Tap to open". A click or
// Enter opens it when `opens`.
Item {
    id: file

    required property var look
    property string name
    property string line
    property string icon
    property bool opens: false
    property color ink
    property color soft
    signal openWanted()

    implicitWidth: Math.min(260, 34 + Math.max(nameText.implicitWidth, lineText.implicitWidth))
    implicitHeight: Math.max(28, texts.implicitHeight)
    activeFocusOnTab: opens
    Accessible.role: Accessible.Button
    Accessible.name: name + ", " + line
    Accessible.focusable: opens
    Accessible.onPressAction: if (file.opens) file.openWanted()
    Keys.onPressed: event => {
        if (file.opens && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            file.openWanted()
            event.accepted = true
        }
    }

    Icon {
        id: glyph
        name: file.icon
        size: 24
        color: file.ink
        anchors.verticalCenter: parent.verticalCenter
    }
    Column {
        id: texts
        x: 34
        width: file.width - 34
        anchors.verticalCenter: parent.verticalCenter
        Text {
            id: nameText
            width: parent.width
            text: file.name
            color: file.ink
            font.pixelSize: 14
            font.weight: Font.Bold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
        Text {
            id: lineText
            textFormat: Text.PlainText
            text: file.line
            color: file.soft
            font.pixelSize: 12
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: file.opens
        cursorShape: Qt.PointingHandCursor
        onClicked: file.openWanted()
    }
    FocusRing {
        colour: file.ink
        cornerRadius: 6
    }
}
