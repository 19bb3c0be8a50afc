import QtQuick
import Tellwick.Ui

// The drop shadows of the box this fills: a list of {color, offset, blur,
// spread} (the palette's shadows or literal ones), drawn in list order.
Item {
    id: shadows

    property var list: []
    property real radius: 0

    Repeater {
        model: shadows.list

        BoxShadow {
            required property var modelData

            color: modelData.color
            offsetX: modelData.offset ? modelData.offset.x : 0
            offsetY: modelData.offset ? modelData.offset.y : 0
            blur: modelData.blur || 0
            spread: modelData.spread || 0
            cornerRadius: shadows.radius
            x: -margin
            y: -margin
            width: shadows.width + 2 * margin
            height: shadows.height + 2 * margin
        }
    }
}
