import QtQuick

// The wide layout: side menu, account card, list column and main pane. Laid
// out in full with the desktop layout.
Item {
    id: desktop

    required property var state

    objectName: "desktopLayout"

    Text {
        anchors.centerIn: parent
        text: "Tellwick"
        color: desktop.state.look.ink
        font.pixelSize: 30
        font.bold: true
    }
}
