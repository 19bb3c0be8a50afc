import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// Asks before a red action: the title, the text in the muted colour, a
// "Cancel" button and the action in red. Enter or the action button
// confirms; "Cancel", Escape or a press outside cancels. Exactly one of
// `confirmed` and `cancelled` follows each opening, after it has closed.
Dialog {
    id: dialog

    required property var look
    property string text
    property string actionLabel
    property string cancelLabel: "Cancel"

    signal confirmed()
    signal cancelled()

    property bool answered: false
    // The control that had the keyboard focus before; it gets it back.
    property Item returnFocus: null

    function confirm() {
        answered = true
        close()
    }

    objectName: "confirmDialog"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: Math.min(380, parent ? parent.width - 48 : 380)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 22
    topPadding: 10
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        answered = false
        returnFocus = parent ? parent.Window.activeFocusItem : null
    }
    onClosed: {
        if (returnFocus)
            returnFocus.forceActiveFocus()
        returnFocus = null
        answered ? confirmed() : cancelled()
    }

    background: Rectangle {
        color: dialog.look.panel
        radius: 18
        border.color: dialog.look.line
    }
    // Wrapped in an item of no natural width: a wrapped title's natural
    // width would feed back into the dialog's height.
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
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.ignored: true
        }
    }
    // The text holds the focus, so Enter confirms; assistive tools hear the
    // dialog's title and text from it.
    contentItem: Text {
        focus: true
        textFormat: Text.PlainText
        text: dialog.text
        color: dialog.look.soft
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.text
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                dialog.confirm()
                event.accepted = true
            }
        }
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: "confirmAction"
            width: Math.max(96, implicitWidth)
            look: dialog.look
            textOnly: true
            label: dialog.actionLabel
            labelColour: dialog.look.red
            action: () => dialog.confirm()
        }
        FormButton {
            objectName: "confirmCancel"
            width: Math.max(96, implicitWidth)
            look: dialog.look
            textOnly: true
            label: dialog.cancelLabel
            labelColour: dialog.look.soft
            action: () => dialog.close()
        }
    }
}
