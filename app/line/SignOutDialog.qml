import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// Asks before this device signs out. Dismissing it counts as staying signed in.
Dialog {
    id: dialog

    required property var state
    readonly property var look: state.look

    objectName: "signOutDialog"
    title: "Sign out of this device?"
    modal: true
    dim: true
    width: Math.min(380, parent ? parent.width - 48 : 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 22
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Rectangle {
        color: dialog.look.panel
        radius: 18
        border.color: dialog.look.line
    }
    // Wrapped in an item of no natural width: a wrapped title's natural
    // width would feed back into the dialog's height.
    header: Item {
        implicitHeight: heading.implicitHeight

        Text {
            id: heading
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.title
            leftPadding: 22
            rightPadding: 22
            topPadding: 22
            color: dialog.look.ink
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
    }
    contentItem: Text {
        text: "Calls and messages will stop arriving here. To use this device again you will need a new setup link or code - the one you used before will not work a second time."
        color: dialog.look.soft
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: "signOutButton"
            width: 110
            look: dialog.look
            textOnly: true
            label: "Sign out"
            labelColour: dialog.look.red
            action: () => {
                dialog.close()
                dialog.state.line.signOutLine()
            }
        }
        FormButton {
            objectName: "staySignedInButton"
            width: 140
            look: dialog.look
            textOnly: true
            label: "Stay signed in"
            action: () => dialog.close()
        }
    }
}
