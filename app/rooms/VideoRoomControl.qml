import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// A microphone or camera control of the video room: translucent with a
// white icon while its device is on, white with a dark icon while it is
// off. One that is not available is shown off and disabled, its reason on
// the tooltip.
Item {
    id: control

    required property var look
    property bool on: true
    property bool available: true
    property string icon
    property string tooltip
    property string accessibleName

    signal triggered()

    readonly property bool highlighted: !on || !available

    width: 54
    height: 54
    activeFocusOnTab: false

    PressButton {
        id: button
        anchors.fill: parent
        size: 54
        colour: control.highlighted ? "white" : Qt.rgba(1, 1, 1, 0.16)
        pressedColour: control.highlighted ? Qt.rgba(1, 1, 1, 0.78) : Qt.rgba(1, 1, 1, 0.28)
        clock: control.look.clock
        focusColour: "white"
        semanticLabel: control.accessibleName
        action: control.available ? function () { control.triggered() } : null

        Icon {
            anchors.centerIn: parent
            name: control.icon
            size: 24
            color: control.highlighted ? "#111418" : "white"
        }
    }

    // The tooltip belongs to the control, not the button, so a disabled
    // camera still tells why.
    HoverHandler {
        id: hover
    }
    ToolTip.visible: control.tooltip !== "" && (hover.hovered || button.activeFocus)
    ToolTip.text: control.tooltip
    ToolTip.delay: hover.hovered ? 600 : 0
}
