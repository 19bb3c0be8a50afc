import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// A slider in the app's look: the track filled in its tint up to the
// handle. `released` follows the end of a drag, and the end of a change
// made with the arrow keys, Home or End.
Slider {
    id: slider

    required property var look
    property color tint: look.accent

    signal released(real value)

    snapMode: Slider.SnapAlways
    opacity: enabled ? 1 : 0.5
    onPressedChanged: if (!pressed) released(value)
    Keys.onReleased: event => {
        if (!event.isAutoRepeat && [Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down,
                                    Qt.Key_Home, Qt.Key_End].indexOf(event.key) >= 0)
            slider.released(slider.value)
    }

    background: Rectangle {
        x: slider.leftPadding
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: slider.availableWidth
        height: 6
        radius: 3
        color: slider.look.withOpacity(slider.tint, 0.25)
        Rectangle {
            width: slider.visualPosition * parent.width
            height: parent.height
            radius: 3
            color: slider.tint
        }
    }
    handle: Rectangle {
        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
        y: slider.topPadding + slider.availableHeight / 2 - height / 2
        width: 20
        height: 20
        radius: 10
        color: slider.tint
        border.color: slider.look.panel
        border.width: 2
    }
    FocusRing {
        look: slider.look
        cornerRadius: 6
    }
}
