import QtQuick
import Tellwick.Ui
import Tellwick.Recents

// The actions of one call, as a menu at a point or as a bottom sheet. The
// chosen action runs once the menu or sheet has closed; closing without a
// choice does nothing.
Item {
    id: actions

    required property var look
    required property var recents

    property var record
    property string pending: ""
    // The control the keyboard focus goes back to afterwards.
    property Item from: null

    // Shows the actions of `record`: a menu at `at` (a point of the window),
    // or the sheet titled `title` without one.
    function open(record, title, at, from) {
        menu.close()
        sheet.close()
        actions.record = record
        actions.pending = ""
        actions.from = from || null
        const entries = actions.recents.actionsFor(record)
        if (!at) {
            sheet.entries = entries
            sheet.title = title
            sheet.open()
        } else {
            menu.entries = entries
            menu.at = at
            menu.open()
        }
    }

    function pick(key, popup) {
        actions.pending = key
        popup.close()
    }

    function finish() {
        const key = actions.pending
        actions.pending = ""
        if (actions.from)
            actions.from.forceActiveFocus()
        if (key !== "")
            actions.recents.runAction(actions.record, key)
    }

    ActionMenu {
        id: menu
        objectName: "callActionsMenu"
        name: "Call actions"
        look: actions.look
        onPicked: key => actions.pick(key, menu)
        onClosed: actions.finish()
    }
    CallActionsSheet {
        id: sheet
        look: actions.look
        onPicked: key => actions.pick(key, sheet)
        onClosed: actions.finish()
    }
}
