import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui
import Tellwick.Contacts

// The Contacts tab: the header with "Add contact" over the phone book, or
// the empty view. In the narrow layout the editor takes the list's place
// while it is open; `listOnly` (the wide layout, which shows the editor in
// its main pane) keeps the list.
//
// `appUserBadge` and `messageButton` are handed to every tile (ContactTile).
Item {
    id: tab

    required property var state
    property bool listOnly: false
    property Component appUserBadge: null
    property Component messageButton: null

    readonly property var look: state.look
    readonly property var book: state.phoneBook
    readonly property bool editing: !listOnly && book.editorOpen

    objectName: "contactsTab"

    // The keyboard focus comes back to the list's header when the editor
    // that had it closes.
    property bool editorHadFocus: false
    onEditingChanged: {
        if (!editing && editorHadFocus)
            addButton.forceActiveFocus()
        editorHadFocus = false
    }

    Loader {
        anchors.fill: parent
        active: tab.editing
        onActiveFocusChanged: if (tab.editing) tab.editorHadFocus = activeFocus
        sourceComponent: ContactEditor {
            state: tab.state
        }
    }

    Item {
        anchors.fill: parent
        visible: !tab.editing

        Item {
            id: header
            width: parent.width
            height: 60

            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Contacts"
                color: tab.look.ink
                font.pixelSize: 22
                font.weight: Font.Bold
                font.letterSpacing: -0.2
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            IconButton {
                id: addButton
                objectName: "addContact"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                look: tab.look
                icon: "person_add"
                iconSize: 21
                iconColour: tab.look.accent
                tip: "Add contact"
                action: () => tab.book.openContactEditor(-1)
            }
        }

        ListView {
            id: list
            objectName: "contactsList"
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: tab.book.count > 0
            clip: true
            spacing: 10
            boundsBehavior: Flickable.StopAtBounds
            model: tab.book.list
            Accessible.role: Accessible.List
            Accessible.name: "Contacts"

            function focusRow(row) {
                if (row < 0 || row >= count)
                    return
                positionViewAtIndex(row, ListView.Contain)
                const item = itemAtIndex(row)
                if (item)
                    item.forceActiveFocus()
            }

            delegate: ContactTile {
                width: list.width
                look: tab.look
                book: tab.book
                appUserBadge: tab.appUserBadge
                messageButton: tab.messageButton
                Keys.onUpPressed: list.focusRow(index - 1)
                Keys.onDownPressed: list.focusRow(index + 1)
            }
            footer: Item {
                width: 1
                height: 16
            }
            ScrollBar.vertical: ThinScrollBar {
                look: tab.look
            }
        }

        NoContacts {
            anchors.top: header.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            visible: tab.book.count === 0
            look: tab.look
            book: tab.book
        }
    }
}
