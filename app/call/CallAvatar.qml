import QtQuick
import Tellwick.Ui
import Tellwick.Call

// The caller's avatar on a window-coloured disc with a soft halo and a thin
// ring in the key colour (green while ringing in, else the accent).
Item {
    id: callAvatar

    required property var look
    property string name
    property string icon
    property bool ringing: false

    readonly property color key: ringing ? look.green : look.accent
    readonly property real disc: 112 + 16

    objectName: "callAvatar"
    width: disc
    height: disc

    Rectangle {
        // The halo: 14 units beyond the disc.
        anchors.centerIn: parent
        width: callAvatar.disc + 28
        height: width
        radius: width / 2
        color: callAvatar.look.withOpacity(callAvatar.key, 0.10)
    }
    Rectangle {
        // The ring: 1.5 units beyond the disc.
        anchors.centerIn: parent
        width: callAvatar.disc + 3
        height: width
        radius: width / 2
        color: callAvatar.look.over(callAvatar.look.withOpacity(callAvatar.key, 0.24),
                                    callAvatar.look.over(callAvatar.look.withOpacity(callAvatar.key, 0.10), callAvatar.look.bg))
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: callAvatar.look.bg
    }
    Avatar {
        anchors.centerIn: parent
        look: callAvatar.look
        name: callAvatar.name
        icon: callAvatar.icon
        size: 112
    }
}
