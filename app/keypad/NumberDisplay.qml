import QtQuick
import QtQuick.Templates as T
import Tellwick.Ui
import Tellwick.Keypad

// The number field and the line under it: the saved contact's name, or
// "Add to contacts".
Item {
    id: display

    required property var state
    property bool autofocus: false
    readonly property var look: state.look
    readonly property var dialling: state.dialling

    implicitHeight: field.height + 32
    readonly property bool fieldFocused: field.activeFocus

    // Takes the typed text as if typed into the field (from a pane that
    // catches keys while a key of the pad has the focus).
    function type(text) {
        field.forceActiveFocus()
        field.insert(field.cursorPosition, text)
        display.dialling.number.text = field.text
    }
    function paste() {
        field.forceActiveFocus()
        field.paste()
        display.dialling.number.text = field.text
    }

    // Inside loaders the focus property alone gives no active focus. A dialog
    // that opened meanwhile keeps the keyboard.
    Component.onCompleted: if (display.autofocus) Qt.callLater(function () {
        if (field && !display.dialogHoldsFocus())
            field.forceActiveFocus()
    })
    function dialogHoldsFocus() {
        const overlay = display.T.Overlay.overlay
        for (let item = display.Window.activeFocusItem; item && overlay; item = item.parent) {
            if (item === overlay)
                return true
        }
        return false
    }

    Connections {
        target: display.dialling
        function onNumberFocusWanted() { field.forceActiveFocus() }
    }

    TextInput {
        id: field

        objectName: "numberField"
        width: parent.width - 40
        x: 20
        height: 52
        text: display.dialling.number.text
        onTextEdited: display.dialling.number.text = text
        onAccepted: display.dialling.placeCall(false)
        color: display.look.ink
        selectionColor: display.look.tint2
        selectedTextColor: display.look.ink
        font.pixelSize: 36
        font.weight: Font.Normal
        font.letterSpacing: 0.5
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        clip: true
        inputMethodHints: Qt.ImhDialableCharactersOnly | Qt.ImhNoPredictiveText
        focus: display.autofocus
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: "Number"
        cursorDelegate: Rectangle {
            width: 2
            color: display.look.accent
            visible: field.cursorVisible
        }

        Text {
            anchors.centerIn: parent
            visible: field.text === ""
            text: "Enter a number"
            color: display.look.soft
            font.pixelSize: 20
        }
    }

    Item {
        anchors.top: field.bottom
        width: parent.width
        height: 32

        Text {
            objectName: "contactNameLine"
            anchors.centerIn: parent
            visible: display.dialling.contactName !== ""
            text: display.dialling.contactName
            textFormat: Text.PlainText
            color: display.look.soft
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        FlatButton {
            id: addButton
            objectName: "addToContacts"
            anchors.centerIn: parent
            visible: display.dialling.offersAddContact
            width: addRow.implicitWidth + 12
            height: 28
            radius: 8
            look: display.look
            accessibleName: "Add to contacts"
            action: function () { display.dialling.addContactForNumber() }

            Row {
                id: addRow
                anchors.centerIn: parent
                spacing: 6

                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "person_add"
                    size: 16
                    color: display.look.accent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Add to contacts"
                    color: display.look.accent
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
        }
    }
}
