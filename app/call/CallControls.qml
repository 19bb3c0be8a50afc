import QtQuick
import Tellwick.Call

// The call toggles in rows, three to a row in the narrow layout.
Flow {
    id: controls

    required property var look
    required property var call
    property bool wide: false

    readonly property real gap: wide ? 22 : 18

    objectName: "callControls"
    width: wide ? implicitWidth : 264
    spacing: gap

    Repeater {
        model: controls.call.toggles
        CallToggle {
            look: controls.look
            call: controls.call
        }
    }
}
