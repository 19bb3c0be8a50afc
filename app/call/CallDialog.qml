import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// A dialog of the in-call controls: open while the controls' `dialog` names
// it (`which`), closed once they have the answer. "Cancel", Escape or a press
// outside dismiss it; the keyboard focus then goes back where it was.
// `accepting` is the action button, or Enter in the dialog's field.
Dialog {
    id: dialog

    required property var look
    required property var controls
    required property string which
    // Empty: no action button (the choice is the answer).
    property string actionLabel

    signal accepting()

    readonly property bool wanted: controls.dialog === which
    // The control that had the keyboard focus before; it gets it back.
    property Item returnFocus: null

    onWantedChanged: wanted ? open() : close()

    objectName: which + "Dialog"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: Math.min(400, parent ? parent.width - 48 : 400)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 22
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: returnFocus = parent ? parent.Window.activeFocusItem : null
    onClosed: {
        if (returnFocus)
            returnFocus.forceActiveFocus()
        returnFocus = null
        if (controls.dialog === which)
            controls.closeDialog()
    }

    background: Rectangle {
        color: dialog.look.panel
        radius: 18
        border.color: dialog.look.line
    }
    header: Item {
        implicitHeight: heading.implicitHeight

        Text {
            id: heading
            width: parent.width
            textFormat: Text.PlainText
            text: dialog.title
            leftPadding: 22
            rightPadding: 22
            topPadding: 22
            color: dialog.look.ink
            font.pointSize: Units.points(18)
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: dialog.which + "Action"
            visible: dialog.actionLabel !== ""
            width: Math.max(96, implicitWidth)
            look: dialog.look
            textOnly: true
            label: dialog.actionLabel
            labelColour: dialog.look.accent
            action: () => dialog.accepting()
        }
        FormButton {
            objectName: dialog.which + "Cancel"
            width: 96
            look: dialog.look
            textOnly: true
            label: "Cancel"
            labelColour: dialog.look.soft
            action: () => dialog.close()
        }
    }
}
