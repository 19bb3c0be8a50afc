import QtQuick
import Tellwick.Keypad

// The four rows of three keys, scaled down (never up) to fit the width.
Item {
    id: pad

    required property var state
    property real keySize: 68

    readonly property real naturalWidth: KeypadMetrics.padWidth(keySize)
    readonly property real naturalHeight: KeypadMetrics.padHeight(keySize)
    readonly property real fit: width > 0 ? Math.min(1, width / naturalWidth) : 1

    objectName: "dialPad"
    implicitWidth: naturalWidth
    implicitHeight: naturalHeight * fit

    Column {
        width: pad.naturalWidth
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: KeypadMetrics.rowGap(pad.keySize)
        scale: pad.fit
        transformOrigin: Item.Top

        Repeater {
            model: KeypadMetrics.rows
            Row {
                required property string modelData
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 2 * KeypadMetrics.keyMargin(pad.keySize)
                Repeater {
                    model: parent.modelData.split("")
                    DialKey {
                        required property string modelData
                        state: pad.state
                        digit: modelData
                        keySize: pad.keySize
                    }
                }
            }
        }
    }
}
