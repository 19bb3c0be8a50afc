import QtQuick
import Tellwick.Ui

// "Play call audio on": one row per sound output, the current one washed in
// the accent with a check mark. Enter or a click on a row plays the call
// there; Escape or "Cancel" leaves it where it is.
CallDialog {
    id: dialog

    which: "output"
    title: "Play call audio on"
    onOpened: {
        const rows = controls.outputRows
        let at = 0
        for (let i = 0; i < rows.length; ++i)
            if (rows[i].selected)
                at = i
        const row = outputs.itemAt(at)
        if (row)
            row.forceActiveFocus()
    }

    contentItem: Column {
        spacing: 4

        Repeater {
            id: outputs
            model: dialog.controls.outputRows

            FlatButton {
                id: row
                required property var modelData
                required property int index

                objectName: "output_" + index
                width: parent.width
                height: 48
                radius: 12
                look: dialog.look
                fill: modelData.selected ? dialog.look.withOpacity(dialog.look.accent, 0.12) : "transparent"
                hoverFill: modelData.selected ? fill : dialog.look.withOpacity(dialog.look.ink, 0.05)
                accessibleName: modelData.selected ? modelData.label + ", selected" : modelData.label
                action: () => dialog.controls.chooseOutput(row.index)

                Icon {
                    id: kind
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.icon
                    size: 22
                    color: row.modelData.selected ? dialog.look.accent : dialog.look.soft
                }
                Text {
                    x: 46
                    width: parent.width - x - 44
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    color: dialog.look.ink
                    font.pointSize: Units.points(14.5)
                    font.weight: row.modelData.selected ? Font.DemiBold : Font.Normal
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Icon {
                    visible: row.modelData.selected
                    x: parent.width - 34
                    anchors.verticalCenter: parent.verticalCenter
                    name: "check"
                    size: 20
                    color: dialog.look.accent
                }
            }
        }
    }
}
