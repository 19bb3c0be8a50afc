import QtQuick
import Tellwick.Ui

// "Accent colour": a swatch per named accent, then the custom colour with
// its hue slider (shown while it moves, stored when it is let go).
Column {
    id: picker

    required property var look

    spacing: 12

    Flow {
        width: picker.width
        spacing: 6

        Repeater {
            model: picker.look.accents
            FlatButton {
                id: swatch
                required property var modelData
                readonly property bool chosen: picker.look.accentKey === modelData.key
                objectName: "accent " + modelData.key
                width: 58
                height: 62
                radius: 10
                look: picker.look
                hoverFill: picker.look.withOpacity(picker.look.accent, 0.08)
                accessibleName: modelData.label + (chosen ? ", chosen" : "")
                action: () => picker.look.chooseAccent(modelData.key)

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 6
                    width: 30
                    height: 30
                    radius: 15
                    color: picker.look.dark ? swatch.modelData.dark : swatch.modelData.light
                    border.width: swatch.chosen ? 3 : 1
                    border.color: swatch.chosen ? picker.look.ink : picker.look.line
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 40
                    textFormat: Text.PlainText
                    text: swatch.modelData.label
                    color: picker.look.ink
                    font.pixelSize: 11
                    font.weight: swatch.chosen ? Font.Bold : Font.Normal
                }
            }
        }
    }

    Rectangle {
        readonly property bool chosen: picker.look.accentKey === "custom"
        readonly property color custom: picker.look.customAccentColour(picker.look.dark)
        id: customCard
        width: picker.width
        height: customColumn.implicitHeight + 24
        radius: 12
        color: picker.look.bg
        border.color: picker.look.line

        Column {
            id: customColumn
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            Row {
                spacing: 10
                Rectangle {
                    width: 28
                    height: 28
                    radius: 14
                    color: customCard.custom
                    border.width: customCard.chosen ? 3 : 1
                    border.color: customCard.chosen ? picker.look.ink : picker.look.line
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Or your own colour"
                    color: picker.look.ink
                    font.pixelSize: 14
                    font.weight: customCard.chosen ? Font.Bold : Font.Normal
                }
            }
            TintSlider {
                objectName: "hueSlider"
                width: parent.width
                look: picker.look
                tint: customCard.custom
                from: 0
                to: 360
                stepSize: 5
                value: picker.look.customHue
                Accessible.name: "Hue of your own colour"
                onMoved: picker.look.slideHue(value)
                onReleased: value => picker.look.releaseHue(value)
            }
            Text {
                width: parent.width
                text: "Slide to match your own brand. Call and hang-up stay green and red, so they are never mistaken for each other."
                color: picker.look.soft
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
        }
    }
}
