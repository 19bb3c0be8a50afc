import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The sign-in screen: title, line status, the set-up or manual form and the log.
Flickable {
    id: screen

    required property var state

    objectName: "signInScreen"
    contentHeight: column.implicitHeight + 40 + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column

        x: 24
        y: 40
        width: screen.width - 48
        spacing: 8

        Text {
            text: "Tellwick"
            color: screen.state.look.ink
            font.pixelSize: 30
            font.bold: true
            font.letterSpacing: -0.5
        }
        Text {
            objectName: "statusText"
            text: screen.state.line.status
            color: screen.state.look.soft
            font.pixelSize: 14
        }
        Item {
            width: 1
            height: 16
        }
        Text {
            text: "LOG"
            color: screen.state.look.soft
            font.pixelSize: 12
            font.letterSpacing: 1.2
            font.weight: Font.DemiBold
        }
        LogBox {
            width: parent.width
            state: screen.state
            maxHeight: 170
        }
    }
}
