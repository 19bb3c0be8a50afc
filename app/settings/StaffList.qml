import QtQuick
import Tellwick.Ui

// "Staff list": one row per person (opening the staff dialog on it) and
// "Add a person", or while the list is not loaded one row that reads it
// again; the line under the card names the agent.
Column {
    id: list

    required property var look
    required property var settings
    readonly property var transfer: settings.transfer

    spacing: 8

    Rectangle {
        width: list.width
        height: rows.implicitHeight + 8
        radius: 12
        color: list.look.bg
        border.color: list.look.line

        Column {
            id: rows
            x: 4
            y: 4
            width: parent.width - 8

            LinkRow {
                objectName: "staffLoading"
                visible: !list.transfer.transferLoaded
                width: rows.width
                look: list.look
                icon: "groups"
                value: list.transfer.forwardRowText
                valueRed: list.transfer.forwardRowRed
                chevron: false
                action: () => list.transfer.retry()
            }
            Repeater {
                model: list.transfer.transferLoaded ? list.transfer.staffRows : []
                LinkRow {
                    required property var modelData
                    required property int index
                    objectName: "staffRow"
                    width: rows.width
                    look: list.look
                    icon: "person"
                    presence: modelData.presence
                    value: modelData.nameLine
                    struck: modelData.removed
                    note: modelData.detail
                    noteRed: modelData.detailRed
                    action: () => list.settings.staffEditor.open(index)
                }
            }
            LinkRow {
                objectName: "addPerson"
                visible: list.transfer.transferLoaded
                width: rows.width
                look: list.look
                icon: "person_add"
                iconColour: list.look.accent
                value: "Add a person"
                accented: true
                chevron: false
                action: () => list.settings.staffEditor.open(-1)
            }
        }
    }
    Text {
        width: list.width
        textFormat: Text.PlainText
        text: list.transfer.staffNote
        color: list.look.soft
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }
}
