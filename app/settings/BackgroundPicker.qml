import QtQuick
import Tellwick.Ui

// "Background": a tile per named background, filled with its window colour,
// and the note on when it shows.
Column {
    id: picker

    required property var look

    spacing: 10

    Flow {
        width: picker.width
        spacing: 8

        Repeater {
            model: picker.look.backgrounds
            FlatButton {
                id: tile
                required property var modelData
                readonly property bool chosen: picker.look.backgroundKey === modelData.key
                objectName: "background " + modelData.key
                visible: modelData.key !== ""
                width: 72
                height: 64
                radius: 10
                look: picker.look
                hoverFill: picker.look.withOpacity(picker.look.accent, 0.08)
                accessibleName: modelData.label + (chosen ? ", chosen" : "")
                action: () => picker.look.chooseBackground(modelData.key)

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 4
                    width: 56
                    height: 34
                    radius: 8
                    color: tile.modelData.bg
                    border.width: tile.chosen ? 3 : 1
                    border.color: tile.chosen ? picker.look.accent : picker.look.line
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 44
                    textFormat: Text.PlainText
                    text: tile.modelData.label
                    color: picker.look.ink
                    font.pixelSize: 11
                    font.weight: tile.chosen ? Font.Bold : Font.Normal
                }
            }
        }
    }
    Text {
        objectName: "backgroundNote"
        width: picker.width
        textFormat: Text.PlainText
        text: picker.look.dark ? "Dark mode has its own background, so this takes effect in light mode."
                               : "The page the app is painted on."
        color: picker.look.soft
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
