import QtQuick
import QtQuick.Controls.Basic

// The scrollbar look of every scrolling view: a 4-unit thumb with rounded
// ends in the palette's thumb colour, no track.
ScrollBar {
    id: bar

    required property var look

    contentItem: Rectangle {
        implicitWidth: 4
        implicitHeight: 4
        radius: 2
        color: bar.look.scrollThumb
        opacity: bar.size < 1 ? 1 : 0
    }
    background: Item {}
}
