import QtQuick
import Tellwick.Ui

// "How calls are answered": the answer modes as choices, the ring time for
// the modes that ring first (sent when the slider is let go), and the line
// under the card.
Column {
    id: modes

    required property var look
    required property var settings
    readonly property var mode: settings.answerMode

    spacing: 8

    Rectangle {
        width: modes.width
        height: card.implicitHeight + 12
        radius: 12
        color: modes.look.bg
        border.color: modes.look.line

        Column {
            id: card
            x: 6
            y: 6
            width: parent.width - 12
            spacing: 2

            Text {
                objectName: "upgradeNote"
                visible: modes.settings.upgradeNote !== ""
                width: card.width
                padding: 8
                textFormat: Text.PlainText
                text: modes.settings.upgradeNote
                color: modes.look.soft
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Repeater {
                model: modes.settings.shownModes
                ChoiceRow {
                    required property string modelData
                    objectName: "mode " + modelData
                    width: card.width
                    look: modes.look
                    title: modes.mode.titleOf(modelData)
                    subtitle: modes.mode.subtitleOf(modelData)
                    chosen: modes.mode.aiMode === modelData
                    enabled: !modes.mode.savingMode
                    action: () => modes.mode.choose(modelData)
                }
            }
            Item {
                visible: modes.mode.ringTimeShown
                width: card.width
                height: visible ? 44 : 0

                Text {
                    id: ringLabel
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Ring for"
                    color: modes.look.ink
                    font.pixelSize: 14
                }
                TintSlider {
                    id: ring
                    objectName: "ringSlider"
                    anchors.left: ringLabel.right
                    anchors.leftMargin: 12
                    anchors.right: ringValue.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    look: modes.look
                    from: 5
                    to: 45
                    stepSize: 5
                    value: modes.mode.ringSeconds
                    enabled: !modes.mode.savingMode
                    Accessible.name: "Ring for " + modes.mode.ringSeconds + "s"
                    onMoved: modes.mode.slideRing(value)
                    onReleased: value => modes.mode.releaseRing(value)
                }
                Text {
                    id: ringValue
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    horizontalAlignment: Text.AlignRight
                    textFormat: Text.PlainText
                    text: modes.mode.ringSeconds + "s"
                    color: modes.look.ink
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }
        }
    }
    Text {
        objectName: "modeFootnote"
        width: modes.width
        textFormat: Text.PlainText
        text: modes.mode.footnote
        color: modes.mode.modeError !== "" ? modes.look.redText : modes.look.soft
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
