import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// Why a video room did not open: the "Video room" notice with its "OK".
// Enter, Escape, "OK" or a press outside close it; the focus goes back where
// it was.
Dialog {
    id: dialog

    required property var look
    required property var opener

    property Item returnFocus: null
    // Shown whenever the opener has something to say.
    property Connections watcher: Connections {
        target: dialog.opener
        function onNoticeChanged() {
            if (dialog.opener.notice !== "")
                dialog.open()
            else if (dialog.opened)
                dialog.close()
        }
    }

    objectName: "roomNotice"
    parent: T.Overlay.overlay
    title: opener.noticeTitle
    modal: true
    dim: true
    focus: true
    width: Math.min(380, parent ? parent.width - 48 : 380)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 22
    topPadding: 10
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: returnFocus = parent ? parent.Window.activeFocusItem : null
    onClosed: {
        opener.dismissNotice()
        if (returnFocus)
            returnFocus.forceActiveFocus()
        returnFocus = null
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
            text: dialog.title
            textFormat: Text.PlainText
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
    contentItem: Text {
        objectName: "roomNoticeText"
        focus: true
        text: dialog.opener.notice
        color: dialog.look.soft
        font.pixelSize: 14
        lineHeight: 1.25
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: text
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                dialog.close()
                event.accepted = true
            }
        }
    }
    footer: Row {
        layoutDirection: Qt.RightToLeft
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: "roomNoticeOk"
            width: Math.max(96, implicitWidth)
            look: dialog.look
            textOnly: true
            label: "OK"
            action: () => dialog.close()
        }
    }
}
