import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui
import Tellwick.Recents

// A call's actions as a modal sheet from the bottom of the window: a drag
// handle, the call's name and one row per entry. Up and Down move between
// rows; Escape or a press outside closes it without a choice.
Popup {
    id: sheet

    required property var look
    property var entries: []
    property string title
    signal picked(string key)

    objectName: "callActionsSheet"
    parent: T.Overlay.overlay
    width: parent ? Math.min(parent.width, 440) : 440
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height : 0
    // Follows its rows, which the column places after the popup has opened.
    height: implicitHeight
    padding: 0
    bottomPadding: 8
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onOpened: if (rows.count > 0) rows.itemAt(0).forceActiveFocus()

    background: Rectangle {
        color: sheet.look.panel
        radius: 18
        // Square bottom corners: the sheet sits on the window's edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.radius
            color: parent.color
        }
    }
    contentItem: Column {
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
        Keys.onUpPressed: sheet.moveFocus(-1)
        Keys.onDownPressed: sheet.moveFocus(1)

        Item {
            width: sheet.width
            height: 22
            Rectangle {
                anchors.centerIn: parent
                width: 36
                height: 4
                radius: 2
                color: sheet.look.line
            }
        }
        Text {
            x: 16
            width: sheet.width - 32
            height: 40
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            text: sheet.title
            color: sheet.look.ink
            font.pixelSize: 15
            font.weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Repeater {
            id: rows
            model: sheet.entries
            ActionRow {
                look: sheet.look
                width: sheet.width
                height: 52
                onPicked: key => sheet.picked(key)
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
