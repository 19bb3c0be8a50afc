import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// Actions as a pop-up menu at a point of the window, one row 48 high per
// entry (`entries`: maps of "key", "label", "icon" and "red"). Up and Down move between rows; Escape or a press outside
// closes it without a choice.
Popup {
    id: menu

    required property var look
    property var entries: []
    // What assistive tools call the menu.
    property string name
    // The point of the window the menu opens at.
    property point at: Qt.point(0, 0)
    signal picked(string key)

    parent: T.Overlay.overlay
    width: 232
    x: parent ? Math.max(8, Math.min(at.x, parent.width - width - 8)) : at.x
    y: parent ? Math.max(8, Math.min(at.y, parent.height - height - 8)) : at.y
    // Follows its rows, which the column places after the popup has opened.
    height: implicitHeight
    padding: 0
    topPadding: 6
    bottomPadding: 6
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: if (rows.count > 0) rows.itemAt(0).forceActiveFocus()

    background: Rectangle {
        color: menu.look.panel
        radius: 12
        border.color: menu.look.line

        Shadows {
            anchors.fill: parent
            z: -1
            radius: parent.radius
            list: menu.look.lift
        }
    }
    contentItem: Column {
        Accessible.role: Accessible.PopupMenu
        Accessible.name: menu.name
        Keys.onUpPressed: menu.moveFocus(-1)
        Keys.onDownPressed: menu.moveFocus(1)

        Repeater {
            id: rows
            model: menu.entries
            ActionRow {
                look: menu.look
                width: menu.width
                onPicked: key => menu.picked(key)
            }
        }
    }

    function moveFocus(step) {
        for (let i = 0; i < rows.count; ++i) {
            if (rows.itemAt(i).activeFocus) {
                rows.itemAt((i + step + rows.count) % rows.count).forceActiveFocus()
                return
            }
        }
    }
}
