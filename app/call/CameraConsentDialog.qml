import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// Asks before the far end's request to add video turns the camera on. The
// far end can ask at any moment, while the user types elsewhere: the
// keyboard lands on "Not now", so a key meant for something else never says
// yes. A click outside does not answer it; Escape (or "Not now") leaves the
// camera off, and only "Turn on camera" itself turns it on.
Dialog {
    id: dialog

    required property var state
    readonly property var camera: state.camera
    readonly property var look: state.look

    objectName: "cameraConsentDialog"
    title: "Turn on your camera?"
    modal: true
    dim: true
    visible: camera.consentPending
    focus: true
    width: Math.min(380, parent ? parent.width - 48 : 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 22
    closePolicy: Popup.CloseOnEscape

    // The refusal takes the keyboard from the screen behind it.
    onOpened: notNow.forceActiveFocus()
    onClosed: if (camera.consentPending) camera.declineConsent()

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

        objectName: "cameraConsentQuestion"
        text: dialog.camera.consentText
        textFormat: Text.PlainText
        color: dialog.look.soft
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
        Accessible.role: Accessible.StaticText
        Accessible.name: dialog.title + " " + text
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: "turnOnCameraButton"
            width: 150
            look: dialog.look
            textOnly: true
            label: "Turn on camera"
            action: () => dialog.camera.acceptConsent()
            Keys.onEscapePressed: dialog.camera.declineConsent()
        }
        FormButton {
            id: notNow

            objectName: "notNowButton"
            width: 110
            focus: true
            Accessible.description: dialog.title + " " + dialog.camera.consentText
            Keys.onEscapePressed: dialog.camera.declineConsent()
            look: dialog.look
            textOnly: true
            label: "Not now"
            action: () => dialog.camera.declineConsent()
        }
    }
}
