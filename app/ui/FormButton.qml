import QtQuick
import Tellwick.Ui

// The sign-in form's buttons: a full-width filled one, or a centred text one.
// Enter or Space presses it when it has the keyboard focus.
Rectangle {
    id: root

    required property var look
    property string label
    property bool textOnly: false
    property var action: null
    // The text's colour when it is not the default (a red action, say).
    property var labelColour: undefined

    readonly property bool live: enabled && action !== null

    implicitHeight: textOnly ? 40 : 52
    implicitWidth: caption.implicitWidth + 32
    radius: textOnly ? 8 : 14
    color: textOnly ? (area.containsMouse ? Qt.rgba(look.accent.r, look.accent.g, look.accent.b, 0.08) : "transparent")
                    : (area.pressed ? Qt.darker(look.accent, 1.1) : look.accent)
    opacity: enabled ? 1 : 0.45
    Behavior on color { ColorAnimation { duration: 70 } }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.focusable: true
    Accessible.onPressAction: if (root.live) root.action()
    activeFocusOnTab: live
    Keys.onPressed: event => {
        if (root.live && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            root.action()
            event.accepted = true
        }
    }

    Text {
        id: caption
        anchors.centerIn: parent
        textFormat: Text.PlainText
        text: root.label
        color: root.labelColour !== undefined ? root.labelColour : root.textOnly ? root.look.accent : root.look.onAccent
        font.pixelSize: root.textOnly ? 14 : 16
        font.weight: Font.DemiBold
    }

    FocusRing {
        colour: root.look.accent
        cornerRadius: root.radius
    }
    MouseArea {
        id: area

        anchors.fill: parent
        enabled: root.live
        hoverEnabled: true
        cursorShape: root.live ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: root.action()
    }
}
