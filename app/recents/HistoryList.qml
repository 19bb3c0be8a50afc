import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Recents

// The scrolling list of history tiles, with the day headings in the desk
// form. Tab stops at each tile and its call button; Up and Down move from
// tile to tile.
ListView {
    id: list

    required property var look
    required property var recents
    property bool desk: false

    clip: true
    spacing: 0
    currentIndex: -1
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: false
    Accessible.role: Accessible.List
    Accessible.name: "Calls"

    // Moves the keyboard focus to the tile of row `row`, scrolling to it.
    function focusRow(row) {
        if (row < 0 || row >= count)
            return
        positionViewAtIndex(row, ListView.Contain)
        const item = itemAtIndex(row)
        if (item)
            item.focusTile()
    }

    delegate: Column {
        id: row

        required property int index
        required property var model

        function focusTile() {
            tile.forceActiveFocus()
        }

        width: list.width
        Keys.onUpPressed: list.focusRow(row.index - 1)
        Keys.onDownPressed: list.focusRow(row.index + 1)

        Item {
            readonly property bool shown: list.desk && row.model.startsDay
            width: row.width
            height: shown ? 34 : 0
            visible: shown

            Text {
                x: 6
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 8
                textFormat: Text.PlainText
                text: row.model.dayHeading
                color: list.look.soft
                font.pointSize: Units.points(11.5)
                font.weight: Font.Bold
                font.letterSpacing: 1.0
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        HistoryTile {
            id: tile
            width: row.width
            look: list.look
            recents: list.recents
            desk: list.desk
            record: row.model.record
            title: row.model.title
            subtitle: row.model.subtitle
            deskSubtitle: row.model.deskSubtitle
            outcomeIcon: row.model.outcomeIcon
            outcomeColour: row.model.outcomeColour
            missed: row.model.missed
            callable: row.model.callable
            clock: row.model.clock
            callTip: row.model.callTip
            callName: row.model.callName
            description: row.model.description
            onActiveFocusChanged: if (activeFocus) list.currentIndex = row.index
            onActionsWanted: at => actions.open(tile.record, tile.title, at ? tile.mapToItem(null, at.x, at.y) : undefined,
                                                tile)
        }
        Item {
            width: 1
            height: 10
        }
    }

    ScrollBar.vertical: ThinScrollBar {
        look: list.look
    }

    CallActions {
        id: actions
        look: list.look
        recents: list.recents
    }
}
