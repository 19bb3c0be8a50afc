import QtQuick
import Tellwick.Recents

// The narrow Recents tab: the header with "Clear" over every call, newest
// first, or the no-history view. No filter and no day headings.
Item {
    id: tab

    required property var state
    readonly property var look: state.look
    readonly property var recents: state.recents

    objectName: "recentsTab"

    NoHistory {
        anchors.fill: parent
        visible: tab.recents.noHistory
        look: tab.look
    }

    Item {
        id: header
        visible: !tab.recents.noHistory
        width: parent.width
        height: 60

        Text {
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "Recents"
            color: tab.look.ink
            font.pixelSize: 22
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ClearButton {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            look: tab.look
            action: () => clearDialog.open()
        }
    }

    HistoryList {
        objectName: "recentsList"
        visible: !tab.recents.noHistory
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        look: tab.look
        recents: tab.recents
        model: tab.recents.calls
    }

    ClearHistoryDialog {
        id: clearDialog
        look: tab.look
        history: tab.state.history
    }
}
