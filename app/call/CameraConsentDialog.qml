import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// Asks before the far end's request to add video turns the camera on. A
// click outside does not answer it; Enter turns the camera on, Escape (or
// "Not now") leaves it off.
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

    // The question takes the keyboard from the call screen behind it.
    onOpened: question.forceActiveFocus()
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
        Keys.onReturnPressed: dialog.camera.acceptConsent()
        Keys.onEnterPressed: dialog.camera.acceptConsent()
        Keys.onEscapePressed: dialog.camera.declineConsent()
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
        }
        FormButton {
            objectName: "notNowButton"
            width: 110
            look: dialog.look
            textOnly: true
            label: "Not now"
            action: () => dialog.camera.declineConsent()
        }
    }
}
