import QtQuick
import QtQuick.Controls.Basic

// One labelled input: the label sits inside the box and floats up, in the
// accent colour, when the field has focus or text. Outlined with the line
// colour (accent when focused), filled with the panel colour, followed by a
// gap of 14. `field` is the state's text field it edits; Enter in it is
// `accepted`.
Item {
    id: root

    required property var look
    required property var field
    property string label
    // Shown in the empty input while it has the focus.
    property string hint
    property bool obscure: false
    property int keyboard: Qt.ImhNone

    signal accepted()

    // Puts the keyboard focus into the input.
    function takeFocus() {
        input.forceActiveFocus()
    }

    readonly property bool floated: input.activeFocus || input.text.length > 0

    implicitHeight: 56 + 14
    Accessible.name: label

    Rectangle {
        id: box

        width: parent.width
        height: 56
        radius: 12
        color: root.look.panel
        border.width: input.activeFocus ? 2 : 1
        border.color: input.activeFocus ? root.look.accent : root.look.line

        Text {
            id: caption

            x: 14
            y: root.floated ? 7 : (box.height - height) / 2
            textFormat: Text.PlainText
            text: root.label
            color: input.activeFocus ? root.look.accent : root.look.soft
            font.pixelSize: root.floated ? 12 : 15
            Behavior on y { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
            Behavior on font.pixelSize { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
        }

        TextInput {
            id: input

            objectName: "input"
            x: 14
            y: 26
            width: box.width - 28
            height: 22
            clip: true
            text: root.field ? root.field.text : ""
            color: root.look.ink
            selectionColor: root.look.accent
            selectedTextColor: root.look.onAccent
            font.pixelSize: 15
            verticalAlignment: TextInput.AlignVCenter
            echoMode: root.obscure ? TextInput.Password : TextInput.Normal
            passwordCharacter: "•"
            inputMethodHints: root.keyboard | (root.obscure ? Qt.ImhSensitiveData | Qt.ImhNoPredictiveText : Qt.ImhNone)
            selectByMouse: true
            activeFocusOnTab: true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.label
            Accessible.passwordEdit: root.obscure
            onTextEdited: if (root.field) root.field.text = text
            onAccepted: root.accepted()
        }

        Text {
            x: input.x
            y: input.y
            height: input.height
            verticalAlignment: Text.AlignVCenter
            visible: input.activeFocus && input.text.length === 0 && root.hint !== ""
            textFormat: Text.PlainText
            text: root.hint
            color: root.look.soft
            opacity: 0.7
            font.pixelSize: 15
            Accessible.ignored: true
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onPressed: mouse => {
                input.forceActiveFocus()
                mouse.accepted = false
            }
        }
    }
}
