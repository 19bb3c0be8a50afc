import QtQuick
import Tellwick.Ui
import Tellwick.Keypad

// One key of the dial pad: the digit, with its letters under it on keys of 64
// and more.
PressButton {
    id: key

    required property var state
    required property string digit
    property real keySize: 68

    readonly property var look: state.look

    objectName: "key" + digit
    size: keySize
    colour: look.panel
    pressedColour: look.over(look.tint2, look.panel)
    edge: look.keyEdge
    pressedEdge: look.accent
    shadows: look.keyShadow
    semanticLabel: digit
    clock: look.clock
    focusColour: look.accent
    action: function () { key.state.dialling.press(key.digit) }

    Column {
        anchors.centerIn: parent
        spacing: 2

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            textFormat: Text.PlainText
            text: key.digit
            color: key.look.ink
            font.pointSize: Units.points(KeypadMetrics.digitSize(key.keySize))
            font.weight: Font.Normal
            lineHeight: 1.0
        }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: KeypadMetrics.showsLetters(key.keySize)
            textFormat: Text.PlainText
            text: KeypadMetrics.lettersFor(key.digit)
            color: key.look.soft
            font.pointSize: Units.points(KeypadMetrics.letterSize(key.keySize))
            font.weight: Font.DemiBold
            font.letterSpacing: 1.6
            lineHeight: 1.1
        }
    }
}
