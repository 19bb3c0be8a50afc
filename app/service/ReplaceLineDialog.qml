import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// Asks before a setup link that arrived from outside replaces the line that
// is signed in. Open while the setup has a link waiting. The link comes from
// outside at any moment: the keyboard lands on "Keep line", so a key meant
// for something else never replaces the line. Escape (or closing the dialog
// any other way) keeps it; only "Replace line" itself replaces it.
Dialog {
    id: dialog

    required property var state
    readonly property var setup: state.setup
    readonly property var look: state.look

    objectName: "replaceLineDialog"
    title: "Set up from this link?"
    modal: true
    dim: true
    visible: setup.linkPending
    focus: true
    width: Math.min(380, parent ? parent.width - 48 : 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 22
    closePolicy: Popup.CloseOnEscape

    // The refusal takes the keyboard from the page behind it.
    onOpened: keepLine.forceActiveFocus()
    onRejected: setup.declineLink()
    onClosed: if (setup.linkPending) setup.declineLink()

    background: Rectangle {
        color: dialog.look.panel
        radius: 18
        border.color: dialog.look.line
    }
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        leftPadding: 22
        rightPadding: 22
        topPadding: 22
        color: dialog.look.ink
        font.pixelSize: 18
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
    }
    contentItem: Text {
        id: question

        objectName: "replaceLineQuestion"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        text: dialog.setup.linkQuestion
        textFormat: Text.PlainText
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
            objectName: "replaceLineButton"
            width: 130
            look: dialog.look
            textOnly: true
            label: "Replace line"
            labelColour: dialog.look.red
            action: () => dialog.setup.acceptLink()
            Keys.onEscapePressed: dialog.setup.declineLink()
        }
        FormButton {
            id: keepLine

            objectName: "keepLineButton"
            width: 120
            focus: true
            Accessible.description: dialog.setup.linkQuestion
            Keys.onEscapePressed: dialog.setup.declineLink()
            look: dialog.look
            textOnly: true
            label: "Keep line"
            action: () => dialog.setup.declineLink()
        }
    }
}
