import QtQuick
import Tellwick.Recents

// The wide layout's recents in a card, with their "Clear" action.
CardPane {
    id: pane

    objectName: "recentsCardPane"

    RecentsColumn {
        anchors.fill: parent
        anchors.margins: 1
        state: pane.state
        showClear: true
    }
}
