import QtQuick

// Lets its content change while the pointer is over it: the content binds to
// `hovered`.
Item {
    id: hover

    readonly property alias hovered: handler.hovered
    default property alias content: holder.data

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    HoverHandler {
        id: handler
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
