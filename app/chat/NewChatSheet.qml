import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Tellwick.Ui

// The new chat sheet: tick one line for a direct chat, or several and name
// the group. The button (or Enter, when it works) confirms; Escape, a press
// outside or "Cancel" lets it go. A new sheet starts with nothing ticked.
Dialog {
    id: sheet

    required property var look
    required property var newChat

    property bool answered: false
    property Item returnFocus: null

    function start() {
        newChat.begin()
        open()
    }
    function confirm() {
        if (!newChat.canStart)
            return
        answered = true
        close()
    }

    objectName: "newChatSheet"
    parent: T.Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: Math.min(420, parent ? parent.width - 32 : 420)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    padding: 22
    topPadding: 6
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        answered = false
        returnFocus = parent ? parent.Window.activeFocusItem : null
    }
    onOpened: lines.forceActiveFocus()
    onClosed: {
        if (returnFocus)
            returnFocus.forceActiveFocus()
        returnFocus = null
        if (answered)
            newChat.confirm()
        answered = false
    }

    background: Rectangle {
        color: sheet.look.panel
        radius: 18
        border.color: sheet.look.line
    }
    header: Item {
        implicitHeight: heading.implicitHeight

        Text {
            id: heading
            width: parent.width
            text: "New chat"
            leftPadding: 22
            rightPadding: 22
            topPadding: 22
            color: sheet.look.ink
            font.pixelSize: 18
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    contentItem: Column {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: "New chat"
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                sheet.confirm()
                event.accepted = true
            }
        }

        Text {
            width: parent.width
            text: "Pick one person, or several for a group."
            color: sheet.look.soft
            font.pixelSize: 14
            wrapMode: Text.Wrap
        }
        ListView {
            id: lines
            objectName: "newChatLines"
            width: parent.width
            height: Math.min(contentHeight, (sheet.parent ? sheet.parent.height : 600) / 2)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // By count, so a tick keeps the current line.
            model: sheet.newChat.lineCount
            keyNavigationEnabled: true
            activeFocusOnTab: true
            Accessible.role: Accessible.List
            Accessible.name: "Lines"
            ScrollBar.vertical: ThinScrollBar {
                look: sheet.look
            }
            // Space ticks the current line; the arrows move between them.
            Keys.onSpacePressed: if (currentItem) currentItem.toggle()
            delegate: CheckBox {
                id: box
                required property int index
                readonly property var modelData: sheet.newChat.lines[index] || ({})

                objectName: "newChatLine"
                width: lines.width
                height: 52
                checked: modelData.ticked
                focusPolicy: Qt.NoFocus
                Accessible.name: modelData.name + (modelData.words !== "" ? ", " + modelData.words : "")
                onToggled: sheet.newChat.setTicked(modelData.accountId, checked)
                onClicked: lines.currentIndex = index
                function toggle() {
                    sheet.newChat.setTicked(modelData.accountId, !checked)
                }

                background: Rectangle {
                    radius: 10
                    color: box.hovered ? sheet.look.tint : "transparent"
                    border.width: lines.activeFocus && lines.currentIndex === box.index ? 2 : 0
                    border.color: sheet.look.accent
                }
                indicator: Rectangle {
                    x: box.width - width - 10
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    radius: 6
                    color: box.checked ? sheet.look.accent : "transparent"
                    border.width: box.checked ? 0 : 2
                    border.color: sheet.look.soft
                    Icon {
                        anchors.centerIn: parent
                        visible: box.checked
                        name: "check"
                        size: 18
                        color: sheet.look.onAccent
                    }
                }
                contentItem: Item {
                    PresenceDot {
                        id: dot
                        x: 4
                        anchors.verticalCenter: parent.verticalCenter
                        look: sheet.look
                        presence: box.modelData.presence
                    }
                    Column {
                        anchors.left: dot.right
                        anchors.leftMargin: 12
                        anchors.right: parent.right
                        anchors.rightMargin: 44
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: box.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: sheet.look.ink
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            textFormat: Text.PlainText
                            text: box.modelData.words
                            color: sheet.look.soft
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
        Field {
            id: groupName
            objectName: "groupNameField"
            width: parent.width
            visible: sheet.newChat.groupShown
            look: sheet.look
            field: sheet.newChat.groupName
            label: "Group name"
            onAccepted: sheet.confirm()
        }
    }

    footer: Row {
        layoutDirection: Qt.RightToLeft
        spacing: 8
        rightPadding: 16
        bottomPadding: 16

        FormButton {
            objectName: "newChatStart"
            width: Math.max(120, implicitWidth)
            look: sheet.look
            label: sheet.newChat.buttonText
            enabled: sheet.newChat.canStart
            action: () => sheet.confirm()
        }
        FormButton {
            objectName: "newChatCancel"
            width: Math.max(96, implicitWidth)
            look: sheet.look
            textOnly: true
            label: "Cancel"
            labelColour: sheet.look.soft
            action: () => sheet.close()
        }
    }
}
