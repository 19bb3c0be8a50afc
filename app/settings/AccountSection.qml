import QtQuick
import QtQuick.Templates as T
import Tellwick.Ui
import Tellwick.Line

// The "Account" section's body: the line's own name (once the directory has
// given it), the server, the line's status, the program's version, and
// signing this device out.
Column {
    id: account

    required property var state
    readonly property var look: state.look

    spacing: 8

    InfoRow {
        objectName: "accountName"
        visible: account.state.account.hasOwnName
        width: account.width
        look: account.look
        label: "Name"
        value: account.state.account.name
    }
    InfoRow {
        width: account.width
        look: account.look
        label: "Server"
        value: account.state.line.server.text
    }
    InfoRow {
        width: account.width
        look: account.look
        label: "Status"
        value: account.state.line.status
    }
    InfoRow {
        objectName: "appVersion"
        width: account.width
        look: account.look
        label: "App version"
        value: account.state.appInfo.appVersion
    }
    Item {
        width: 1
        height: 4
    }
    FlatButton {
        objectName: "signOutOfDevice"
        width: account.width
        height: 44
        radius: 12
        look: account.look
        border.width: 1.5
        border.color: account.look.red
        hoverFill: account.look.withOpacity(account.look.red, 0.08)
        accessibleName: "Sign out of this device"
        action: () => signOut.open()

        Text {
            anchors.centerIn: parent
            text: "Sign out of this device"
            color: account.look.red
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
    }

    SignOutDialog {
        id: signOut
        parent: T.Overlay.overlay
        state: account.state
        focus: true
    }
}
