import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The "Another device" section of the settings screen: a pairing code for a
// second device, with the note under it and the button that asks for one.
Column {
    id: section

    required property var state
    readonly property var setup: state.setup
    readonly property var look: state.look

    objectName: "anotherDevice"
    spacing: 12

    Text {
        objectName: "anotherDeviceIntro"
        width: section.width
        wrapMode: Text.Wrap
        color: section.look.soft
        text: "Use this line on your computer or a second phone. Get a code here, then type it into the app on the other device."
    }

    Rectangle {
        objectName: "codeErrorBox"
        visible: section.setup.codeError !== ""
        width: section.width
        height: visible ? errorText.implicitHeight + 20 : 0
        radius: 10
        color: "#D03539"

        Text {
            id: errorText
            anchors.fill: parent
            anchors.margins: 10
            wrapMode: Text.Wrap
            color: "white"
            text: section.setup.codeError
            textFormat: Text.PlainText
        }
    }

    Rectangle {
        objectName: "codePanel"
        visible: section.setup.deviceCode !== ""
        width: section.width
        height: visible ? codeColumn.implicitHeight + 28 : 0
        radius: 12
        color: section.look.panel
        border.color: section.look.line
        border.width: 1

        Column {
            id: codeColumn
            anchors.centerIn: parent
            spacing: 6

            TextEdit {
                objectName: "deviceCode"
                anchors.horizontalCenter: parent.horizontalCenter
                readOnly: true
                selectByMouse: true
                color: section.look.ink
                font.pixelSize: 30
                font.bold: true
                font.letterSpacing: 6
                text: section.setup.deviceCode
                textFormat: TextEdit.PlainText
            }

            Text {
                objectName: "codeNote"
                anchors.horizontalCenter: parent.horizontalCenter
                color: section.setup.codeExpired ? section.look.redText : section.look.soft
                font.weight: section.setup.codeExpired ? Font.DemiBold : Font.Normal
                font.pixelSize: 12
                text: section.setup.codeNote
                textFormat: Text.PlainText
            }
        }
    }

    FormButton {
        objectName: "codeButton"
        width: section.width
        look: section.look
        enabled: !section.setup.gettingCode
        label: section.setup.codeButtonLabel
        action: () => section.setup.requestDeviceCode()
    }

    Text {
        objectName: "newCodeNote"
        visible: section.setup.deviceCode !== ""
        width: section.width
        wrapMode: Text.Wrap
        color: section.look.soft
        font.pixelSize: 12
        text: "Getting a new code cancels the one above."
    }
}
