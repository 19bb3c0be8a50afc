import QtQuick
import Tellwick.Ui
import Tellwick.Recents

// One call of the history. Narrow: when and how it ended under the name,
// and a round call-back button. Desk (the wide layout): the number and the
// outcome under the name, and the clock, which turns into a call-back button
// while the pointer is over a call with a number.
//
// A click or Enter puts the number on the keypad; a long press asks for the
// actions sheet (`actionsWanted` without a point); a right click or the
// context-menu key asks for the menu at a point of the tile.
Hover {
    id: tile

    required property var look
    required property var recents
    property bool desk: false

    // The row's roles (HistoryModel).
    required property var record
    required property string title
    required property string subtitle
    required property string deskSubtitle
    required property string outcomeIcon
    required property string outcomeColour
    required property bool missed
    required property bool callable
    required property string clock
    required property string callTip
    required property string callName
    required property string description

    signal actionsWanted(var at)

    readonly property color outcome: look[outcomeColour]

    height: 68
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: description
    Accessible.description: callable ? "Puts the number on the keypad" : ""
    Accessible.focusable: true
    Accessible.onPressAction: tile.recents.tap(tile.record)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            tile.recents.tap(tile.record)
            event.accepted = true
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            tile.actionsWanted(Qt.point(24, tile.height / 2))
            event.accepted = true
        }
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        clip: true
        color: tile.desk && tile.hovered ? tile.look.bg : tile.look.panel
        border.color: tile.look.line
        border.width: 1

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: tile.callable ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    tile.actionsWanted(Qt.point(mouse.x, mouse.y))
                else
                    tile.recents.tap(tile.record)
            }
            onPressAndHold: mouse => {
                if (mouse.button === Qt.LeftButton)
                    tile.actionsWanted(null)
            }
        }

        Rectangle {
            id: lead
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 38
            height: 38
            radius: 19
            color: tile.look.withOpacity(tile.outcome, tile.look.dark ? 0.18 : 0.12)

            Icon {
                anchors.centerIn: parent
                name: tile.outcomeIcon
                size: 18
                color: tile.outcome
            }
        }
        Column {
            anchors.left: lead.right
            anchors.leftMargin: 12
            anchors.right: trailing.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3

            Text {
                objectName: "historyTitle"
                width: parent.width
                textFormat: Text.PlainText
                text: tile.title
                color: tile.missed ? tile.look.redText : tile.look.ink
                font.pointSize: Units.points(tile.desk ? 14.5 : 15)
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
            Text {
                objectName: "historySubtitle"
                width: parent.width
                textFormat: Text.PlainText
                text: tile.desk ? tile.deskSubtitle : tile.subtitle
                color: tile.look.soft
                font.pointSize: Units.points(12.5)
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        Item {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: tile.desk ? Math.max(38, clockText.implicitWidth) : 38
            height: 38

            CallRoundButton {
                objectName: "callBackButton"
                visible: !tile.desk
                anchors.centerIn: parent
                look: tile.look
                tip: tile.callTip
                semanticLabel: tile.callName
                action: tile.callable ? (() => tile.recents.callBack(tile.record)) : null
            }
            Text {
                id: clockText
                visible: tile.desk && deskCall.opacity === 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: tile.clock
                color: tile.look.soft
                font.pixelSize: 12
                Accessible.ignored: true
            }
            // Under the pointer, or with the keyboard focus, which Tab gives
            // it even while it is hidden behind the clock.
            CallButton {
                id: deskCall
                objectName: "deskCallBack"
                visible: tile.desk && tile.callable
                opacity: tile.hovered || activeFocus ? 1 : 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                look: tile.look
                size: 34
                tooltip: "Call back"
                semanticLabel: tile.callName
                action: () => tile.recents.callBack(tile.record)
            }
        }
    }
    FocusRing {
        target: tile
        colour: tile.look.accent
        cornerRadius: 16
    }
}
