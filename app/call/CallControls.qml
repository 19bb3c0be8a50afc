import QtQuick
import Tellwick.Call

// The call toggles in rows, three to a row in the narrow layout; as many as
// the pane holds in the wide one.
Flow {
    id: controls

    required property var look
    required property var call
    property bool wide: false

    readonly property real gap: wide ? 22 : 18
    // All toggles on one row when the pane has room for them, else wrapped.
    readonly property real oneRow: controls.call.toggles.length * (76 + gap) - gap

    objectName: "callControls"
    width: wide ? Math.min(oneRow, parent ? parent.width - 48 : oneRow) : 264
    spacing: gap

    Repeater {
        model: controls.call.toggles
        CallToggle {
            look: controls.look
            call: controls.call
        }
    }
}
