import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The sign-in screen: title and line status, the set-up or manual form, and
// the log, so that connection problems can be read on the spot.
Flickable {
    id: screen

    required property var state
    readonly property var look: state.look
    readonly property var line: state.line

    function connectFromKeyboard() {
        if (!screen.line.connecting)
            screen.line.connectLine()
    }

    objectName: "signInScreen"
    contentHeight: column.implicitHeight + 40 + 24
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: column

        x: 24
        y: 40
        width: screen.width - 48
        spacing: 0

        Text {
            text: "Tellwick"
            color: screen.look.ink
            font.pixelSize: 30
            font.bold: true
            font.letterSpacing: -0.5
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "statusText"
            topPadding: 4
            text: screen.line.status
            textFormat: Text.PlainText
            color: screen.look.soft
            font.pixelSize: 14
        }
        Item { width: 1; height: 24 }

        // While a setup code is being redeemed.
        Rectangle {
            objectName: "settingUpPanel"
            visible: screen.state.setup.settingUp
            width: parent.width
            height: visible ? 64 : 0
            radius: 14
            color: screen.look.panel
            border.color: screen.look.line

            Row {
                anchors.centerIn: parent
                spacing: 12

                BusyIndicator {
                    width: 22
                    height: 22
                    running: parent.parent.visible
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Setting up your phone…"
                    color: screen.look.ink
                    font.pixelSize: 15
                }
            }
        }

        // The manual form.
        Column {
            objectName: "manualForm"
            visible: !screen.state.setup.settingUp && screen.line.manualSignIn
            // Switching forms by keyboard keeps the focus in the form shown.
            onVisibleChanged: if (visible) serverField.takeFocus()
            width: parent.width

            SectionLabel { look: screen.look; text: "Account" }
            // Enter in any field connects, as the form's default button.
            Field { id: serverField; width: parent.width; look: screen.look; field: screen.line.server; label: "Server"; keyboard: Qt.ImhUrlCharactersOnly; onAccepted: screen.connectFromKeyboard() }
            Field { width: parent.width; look: screen.look; field: screen.line.uri; label: "SIP address"; keyboard: Qt.ImhEmailCharactersOnly; onAccepted: screen.connectFromKeyboard() }
            Field { width: parent.width; look: screen.look; field: screen.line.user; label: "Username"; onAccepted: screen.connectFromKeyboard() }
            Field { width: parent.width; look: screen.look; field: screen.line.password; label: "Password"; obscure: true; onAccepted: screen.connectFromKeyboard() }
            FormButton {
                objectName: "connectButton"
                width: parent.width
                look: screen.look
                label: screen.line.connecting ? "Connecting…" : "Connect"
                enabled: !screen.line.connecting
                action: () => screen.line.connectLine()
            }
            FormButton {
                anchors.horizontalCenter: parent.horizontalCenter
                width: implicitWidth
                implicitWidth: 260
                look: screen.look
                textOnly: true
                label: "Use a setup code instead"
                action: () => { screen.line.manualSignIn = false }
            }
        }

        // The setup form (the default).
        Column {
            objectName: "setupForm"
            visible: !screen.state.setup.settingUp && !screen.line.manualSignIn
            onVisibleChanged: if (visible) setupField.takeFocus()
            width: parent.width

            SectionLabel { look: screen.look; text: "Set up" }
            Text {
                width: parent.width
                bottomPadding: 14
                text: "Scan the QR code on your Tellwick setup page with this phone’s camera, or paste the setup link below."
                wrapMode: Text.Wrap
                color: screen.look.soft
                font.pixelSize: 14
                lineHeight: 1.25
            }
            // Enter in the field sets the phone up.
            Field { id: setupField; width: parent.width; look: screen.look; field: screen.state.setup.setupField; label: "Setup link or code"; keyboard: Qt.ImhUrlCharactersOnly; onAccepted: screen.state.setup.setUpPhone() }
            FormButton {
                objectName: "setUpButton"
                width: parent.width
                look: screen.look
                label: "Set up phone"
                action: () => screen.state.setup.setUpPhone()
            }
            FormButton {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 260
                look: screen.look
                textOnly: true
                label: "Enter details manually"
                action: () => { screen.line.manualSignIn = true }
            }
        }

        Item { width: 1; height: 20 }
        SectionLabel { look: screen.look; text: "Log" }
        LogBox {
            width: parent.width
            state: screen.state
            maxHeight: 170
        }
    }
}
