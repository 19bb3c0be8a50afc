import QtQuick
import QtQuick.Controls.Basic

// The activity log as one scrolling text in a bordered panel, kept scrolled
// to the newest line.
Rectangle {
    id: box

    required property var state
    property real maxHeight: 170
    readonly property var look: state.look

    objectName: "logBox"
    implicitHeight: Math.min(maxHeight, logText.implicitHeight + 2 * 12 + 2)
    color: look.panel
    border.color: look.line
    border.width: 1
    radius: 10

    Flickable {
        id: flick

        anchors.fill: parent
        anchors.margins: 12
        clip: true
        contentWidth: width
        contentHeight: logText.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ThinScrollBar {
            look: box.look
        }

        function toBottom() {
            contentY = Math.max(0, contentHeight - height)
        }
        onContentHeightChanged: toBottom()
        onHeightChanged: toBottom()

        Text {
            id: logText

            objectName: "logText"
            width: flick.width
            text: box.state.log.text
            color: box.look.soft
            font.family: "monospace"
            font.pointSize: 11
            lineHeight: 1.55
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
