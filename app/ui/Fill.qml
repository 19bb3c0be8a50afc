import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// A vertical scroll view whose content is at least as high as the view: a
// column's flexible space spreads out in a tall window, and the content
// scrolls in a short one. The content sets its implicitHeight.
Flickable {
    id: fill

    required property var look
    default property alias content: holder.data
    readonly property real available: height

    contentWidth: width
    contentHeight: holder.height
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ThinScrollBar {
        look: fill.look
    }

    Item {
        id: holder
        width: fill.width
        height: Math.max(fill.height, childrenRect.height)
    }
}
