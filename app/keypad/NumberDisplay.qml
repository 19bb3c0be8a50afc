import QtQuick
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
        Row {
            id: addRow
            objectName: "addToContacts"
            anchors.centerIn: parent
            visible: display.dialling.offersAddContact
            spacing: 6
            Accessible.role: Accessible.Button
            Accessible.name: "Add to contacts"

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
        MouseArea {
            anchors.fill: addRow
            enabled: addRow.visible
            cursorShape: Qt.PointingHandCursor
            onClicked: display.dialling.addContactForNumber()
        }
    }
}
