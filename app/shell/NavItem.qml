import QtQuick
import Tellwick.Ui
import Tellwick.Shell

// One tab of the navigation bar: its tile, its count and its label. The whole
// item is one button.
Item {
    id: item

    required property var state
    required property int index
    readonly property var tab: state.look.tabs[index]
    readonly property bool selected: state.navigation.tab === index
    readonly property int count: (state.navigation.badgeRevision, state.navigation.badgeFor(index))

    objectName: "navItem" + index
    height: 62

    Accessible.role: Accessible.PageTab
    Accessible.name: tab.label
    Accessible.selected: selected
    Accessible.selectable: true
    Accessible.onPressAction: item.state.navigation.selectTab(item.index)

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 16
        color: "transparent"
    }
    TileIcon {
        id: tile
        anchors.horizontalCenter: parent.horizontalCenter
        y: 4
        size: 36
        icon: item.tab.icon
        start: item.tab.tone.start
        end: item.tab.tone.end
        selected: item.selected
    }
    CountBadge {
        objectName: "navBadge" + item.index
        look: item.state.look
        visible: item.count > 0
        count: item.count
        red: item.index === 2
        y: tile.y - 6
        x: tile.x + tile.width + 10 - width
        z: 2
    }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: tile.bottom
        anchors.topMargin: 4
        textFormat: Text.PlainText
        text: item.tab.label
        color: item.selected ? item.state.look.ink : item.state.look.soft
        font.pointSize: Units.points(11.5)
        font.weight: item.selected ? Font.Bold : Font.Medium
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: item.state.navigation.selectTab(item.index)
    }
}
