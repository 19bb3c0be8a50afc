import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The composer: attach, the text (one to five lines, 4000 characters at
// most) and send. In the wide layout Enter sends and Shift+Enter breaks the
// line; in the narrow one Enter always breaks the line.
Item {
    id: composer

    required property var look
    required property var thread
    required property var field // the shared composer text (TextField)
    property bool wide: false
    property string hint: "Message"
    property alias input: input

    implicitHeight: Math.max(62, box.height + 16)

    IconButton {
        id: attach
        objectName: "chatAttach"
        x: composer.wide ? 20 : 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 46
        height: 46
        radius: 23
        look: composer.look
        icon: "attach_file"
        tip: "Attach a file"
        action: () => composer.thread.pickAndSendFile()
    }
    Rectangle {
        id: box
        anchors.left: attach.right
        anchors.leftMargin: 8
        anchors.right: send.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        height: Math.min(input.implicitHeight, 5 * 20 + 20) // five lines at most
        radius: 22
        color: composer.look.panel
        border.color: input.activeFocus ? composer.look.accent : composer.look.line
        border.width: input.activeFocus ? 2 : 1

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: input.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            TextArea.flickable: TextArea {
                id: input
                objectName: "chatComposer"
                textFormat: TextEdit.PlainText
                text: composer.field.text
                placeholderText: composer.hint
                placeholderTextColor: composer.look.soft
                color: composer.look.ink
                font.pixelSize: 14
                wrapMode: TextEdit.Wrap
                leftPadding: 16
                rightPadding: 16
                topPadding: 11
                bottomPadding: 11
                background: null
                Accessible.name: composer.hint
                onTextChanged: {
                    // Through the shared field, so the binding above stays.
                    const kept = text.length > 4000 ? text.substring(0, 4000) : text
                    if (composer.field.text !== kept)
                        composer.field.text = kept
                }
                Keys.onPressed: event => {
                    if (composer.wide && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                            && !(event.modifiers & Qt.ShiftModifier)) {
                        composer.thread.sendComposer()
                        event.accepted = true
                    }
                }
            }
        }
    }
    Rectangle {
        id: send
        objectName: "chatSend"
        anchors.right: parent.right
        anchors.rightMargin: composer.wide ? 20 : 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: 46
        height: 46
        radius: 23
        color: area.pressed ? Qt.darker(composer.look.accent, 1.15) : composer.look.accent
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.name: "Send"
        Accessible.focusable: true
        Accessible.onPressAction: composer.thread.sendComposer()
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
                composer.thread.sendComposer()
                event.accepted = true
            }
        }
        ToolTip.visible: area.containsMouse || activeFocus
        ToolTip.text: "Send"
        ToolTip.delay: 600
        Icon {
            anchors.centerIn: parent
            name: "send"
            size: 20
            color: composer.look.onAccent
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: composer.thread.sendComposer()
        }
        FocusRing {
            look: composer.look
            colour: composer.look.ink
            cornerRadius: send.radius
        }
    }
}
