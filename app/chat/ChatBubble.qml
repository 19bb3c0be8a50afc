import QtQuick
import Tellwick.Ui

// One row of the thread: the day label above it when the day changes, the
// sender's name in a group, and the bubble (mine on the right, others' on
// the left; a failed one red) with its file row, text and footer; or a
// video room's event as a centred line. A click on a failed bubble sends
// it again; a right click or the menu key opens its actions.
Item {
    id: row

    required property var look
    required property var thread
    property real maxBubble: 300

    // The row's roles (ThreadModel).
    required property string kind
    required property string key
    required property bool mine
    required property bool sending
    required property bool failed
    required property bool deleted
    required property string sender
    required property string body
    required property string footer
    required property bool sent
    required property string dayLabel
    required property string fileName
    required property string fileLine
    required property string fileIcon
    required property bool fileOpens
    required property string description

    signal actionsWanted(string key, point at, Item from)

    readonly property bool accented: mine && !deleted && !failed
    readonly property color fill: failed ? look.red : accented ? look.accent : look.panel
    readonly property color ink: failed ? "white" : accented ? look.onAccent : deleted ? look.soft : look.ink
    readonly property color footerInk: failed || accented ? Qt.rgba(ink.r, ink.g, ink.b, 0.9) : look.soft

    height: column.height
    objectName: "chatRow_" + key
    activeFocusOnTab: false
    Accessible.role: Accessible.ListItem
    Accessible.name: description
    Accessible.focusable: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            if (row.failed)
                row.thread.tap(row.key)
            else if (row.fileOpens)
                row.thread.openAttachment(row.key)
            event.accepted = true
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.actionsWanted(row.key, bubble.mapToItem(null, 0, bubble.height), bubble)
            event.accepted = true
        }
    }

    Column {
        id: column
        width: parent.width
        topPadding: 4
        bottomPadding: 4
        spacing: 4

        Text {
            objectName: "dayLabel"
            visible: row.dayLabel !== ""
            width: parent.width
            topPadding: 10
            bottomPadding: 6
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            text: row.dayLabel
            color: row.look.soft
            font.pixelSize: 12
            font.weight: Font.DemiBold
        }
        // A video room's start or end: a small centred pill.
        Item {
            visible: row.kind === "event"
            width: parent.width
            height: visible ? pill.height + 4 : 0

            Rectangle {
                id: pill
                objectName: "roomEvent"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 2
                width: Math.min(parent.width, eventLine.implicitWidth + 28)
                height: 28
                radius: 14
                color: row.look.panel2
                border.color: row.look.line

                Row {
                    id: eventLine
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, pill.width - 28)
                    spacing: 6
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "videocam"
                        size: 15
                        color: row.look.soft
                    }
                    Text {
                        objectName: "roomEventText"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, pill.parent.width - 49)
                        text: row.body + (row.footer !== "" ? " · " + row.footer : "")
                        color: row.look.soft
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                }
            }
        }
        Text {
            visible: row.kind === "bubble" && row.sender !== ""
            x: 12
            text: row.sender
            color: row.look.accent
            font.pixelSize: 12
            font.weight: Font.DemiBold
            textFormat: Text.PlainText
        }
        Item {
            id: bubble
            visible: row.kind === "bubble"
            x: row.mine ? parent.width - width : 0
            width: Math.min(row.maxBubble, Math.max(content.implicitWidth, 60) + 28)
            height: content.implicitHeight + 18

            Rectangle {
                anchors.fill: parent
                radius: 18
                color: row.fill
                border.width: row.accented || row.failed ? 0 : 1
                border.color: row.look.line
            }
            // The corner on the sender's side is rounded less.
            Rectangle {
                id: corner
                width: 18
                height: 18
                anchors.bottom: parent.bottom
                x: row.mine ? parent.width - width : 0
                radius: 6
                color: row.fill
                border.width: row.accented || row.failed ? 0 : 1
                border.color: row.look.line
            }
            Rectangle {
                x: row.mine ? corner.x : corner.x + 6
                y: corner.y
                width: 12
                height: 17
                color: row.fill
            }
            Rectangle {
                x: row.mine ? corner.x : corner.x + 1
                y: corner.y
                width: 17
                height: 12
                color: row.fill
            }

            Column {
                id: content
                x: 14
                y: 9
                spacing: 4

                Row {
                    visible: row.deleted
                    spacing: 6
                    Icon {
                        name: "block"
                        size: 15
                        color: row.ink
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: row.body
                        color: row.ink
                        font.pixelSize: 14
                        font.italic: true
                    }
                }
                ChatFileRow {
                    objectName: "chatFileRow"
                    visible: !row.deleted && row.fileName !== ""
                    width: Math.min(implicitWidth, row.maxBubble - 28)
                    look: row.look
                    name: row.fileName
                    line: row.fileLine
                    icon: row.fileIcon
                    opens: row.fileOpens
                    ink: row.ink
                    soft: row.footerInk
                    onOpenWanted: row.thread.openAttachment(row.key)
                }
                Text {
                    id: bodyText
                    visible: !row.deleted && row.body !== ""
                    width: Math.min(implicitWidth, row.maxBubble - 28)
                    text: row.body
                    color: row.ink
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
                Row {
                    spacing: 4
                    Text {
                        objectName: "bubbleFooter"
                        text: row.footer
                        color: row.footerInk
                        font.pixelSize: 11
                        width: Math.min(implicitWidth, row.maxBubble - 48)
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    Icon {
                        visible: row.sent
                        name: "done"
                        size: 13
                        color: row.footerInk
                        anchors.bottom: parent.bottom
                    }
                }
            }
            MouseArea {
                anchors.fill: parent
                z: -1
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                cursorShape: row.failed ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: mouse => {
                    if (mouse.button === Qt.RightButton)
                        row.actionsWanted(row.key, mapToItem(null, mouse.x, mouse.y), bubble)
                    else if (row.failed)
                        row.thread.tap(row.key)
                }
                onPressAndHold: row.actionsWanted(row.key, bubble.mapToItem(null, 0, bubble.height), bubble)
            }
            FocusRing {
                look: row.look
                cornerRadius: 18
                visible: row.activeFocus
            }
        }
    }
}
