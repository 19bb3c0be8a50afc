import QtQuick

// Scrolls a Flickable so that the control with the keyboard focus, when it
// is inside the Flickable's content, is in view: Tab through a long screen
// and the screen follows.
Item {
    id: keeper

    required property Flickable flickable

    function follow(item) {
        const f = keeper.flickable
        if (!item || !f || !f.visible)
            return
        let p = item.parent
        while (p && p !== f.contentItem)
            p = p.parent
        if (!p)
            return
        const y = item.mapToItem(f.contentItem, 0, 0).y
        const bottom = Math.max(0, f.contentHeight - f.height)
        if (y < f.contentY)
            f.contentY = Math.max(0, y - 12)
        else if (y + item.height > f.contentY + f.height)
            f.contentY = Math.min(bottom, y + item.height - f.height + 12)
    }

    Connections {
        target: keeper.Window.window
        function onActiveFocusItemChanged() {
            keeper.follow(keeper.Window.activeFocusItem)
        }
    }
}
