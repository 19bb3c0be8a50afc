import QtQuick
import Tellwick.Ui
import Tellwick.Shell

// One tab in the side menu: its tile, its label and its count. The selected
// tab sits on a soft ink wash that moves over 200 ms.
FlatButton {
    id: item

    required property var state
    required property int index
    readonly property var tab: state.look.tabs[index]
    readonly property bool selected: state.navigation.tab === index
    readonly property int count: (state.navigation.badgeRevision, state.navigation.badgeFor(index))

    objectName: "sideItem" + index
    look: state.look
    height: 46
    radius: 12
    fill: selected ? Qt.rgba(look.ink.r, look.ink.g, look.ink.b, look.dark ? 0.10 : 0.07)
                   : Qt.rgba(look.ink.r, look.ink.g, look.ink.b, 0)
    hoverFill: selected ? fill : Qt.rgba(look.ink.r, look.ink.g, look.ink.b, look.dark ? 0.05 : 0.035)
    accessibleName: count > 0 ? tab.label + ", " + count : tab.label
    Accessible.role: Accessible.PageTab
    Accessible.selectable: true
    Accessible.selected: selected
    action: function () { item.state.navigation.selectTab(item.index) }
    Behavior on color { ColorAnimation { duration: 200 } }

    TileIcon {
        id: tile
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        size: 30
        icon: item.tab.icon
        start: item.tab.tone.start
        end: item.tab.tone.end
    }
    Text {
        anchors.left: tile.right
        anchors.leftMargin: 12
        anchors.right: badge.visible ? badge.left : parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        textFormat: Text.PlainText
        text: item.tab.label
        color: item.look.ink
        font.pointSize: Units.points(14.5)
        font.weight: item.selected ? Font.Bold : Font.Medium
        elide: Text.ElideRight
    }
    CountBadge {
        id: badge
        objectName: "sideBadge" + item.index
        look: item.look
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: item.count > 0
        count: item.count
        red: item.index === 2
    }
}
