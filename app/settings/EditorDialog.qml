import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// The frame of the line settings' edit dialogs: a title, the fields, the
// note (or the last error, in red) and a row of buttons, right to left. It
// opens and closes with its editor; Escape or a press outside cancels.
Dialog {
    id: dialog

    required property var look
    required property var editor
    property string note
    default property alias fields: fieldColumn.data
    property alias buttons: buttonRow.data
    // Where the keyboard focus goes when it opens.
    property Item firstField: null

    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: Math.min(420, parent ? parent.width - 48 : 420)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 22
    topPadding: 12
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    readonly property bool wanted: editor.isOpen
    onWantedChanged: wanted ? open() : close()
    Component.onCompleted: if (wanted) open()
    onOpened: {
        if (firstField)
            firstField.takeFocus()
        else
            fieldColumn.forceActiveFocus()
    }
    onClosed: editor.cancel()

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
            font.pixelSize: 18
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: dialog.title
        }
    }
    contentItem: Column {
        id: content
        spacing: 0

        Column {
            id: fieldColumn
            width: content.width
        }
        Text {
            objectName: "editorNote"
            width: content.width
            textFormat: Text.PlainText
            text: dialog.editor.error !== "" ? dialog.editor.error : dialog.note
            color: dialog.editor.error !== "" ? dialog.look.redText : dialog.look.soft
            font.pixelSize: 13
            lineHeight: 1.25
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    footer: Flow {
        id: buttonRow
        layoutDirection: Qt.RightToLeft
        spacing: 4
        rightPadding: 16
        leftPadding: 16
        bottomPadding: 16
    }
}
