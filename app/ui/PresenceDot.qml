import QtQuick
import Tellwick.Ui

// A line's presence as a dot: green when available, red on a call, a green
// ring when asleep, muted otherwise, nothing when unknown.
Item {
    id: dot

    required property var look
    property string presence: ""
    property real size: 10

    width: size
    height: size
    Accessible.role: Accessible.StaticText
    Accessible.name: Presence.words(presence)

    Rectangle {
        anchors.fill: parent
        visible: dot.presence !== "" && dot.presence !== "unknown"
        radius: width / 2
        color: dot.presence === "online" ? dot.look.green
             : dot.presence === "busy" ? dot.look.red
             : dot.presence === "push" ? dot.look.panel
             : Qt.rgba(dot.look.soft.r, dot.look.soft.g, dot.look.soft.b, 0.6)
        border.width: dot.presence === "push" ? 2 : 1.5
        border.color: dot.presence === "push" ? dot.look.green : dot.look.panel
    }
}
