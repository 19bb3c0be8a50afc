import QtQuick

// A pane that shows its content in a card at most 720 wide, 24 from the
// edges (the recents and the agent's messages).
Rectangle {
    id: pane

    required property var state
    default property alias content: card.data

    color: state.look.panel2

    Rectangle {
        id: card

        anchors.horizontalCenter: parent.horizontalCenter
        y: 24
        width: Math.min(720, parent.width - 48)
        height: parent.height - 48
        radius: 18
        color: pane.state.look.panel
        border.width: 1
        border.color: pane.state.look.line
        clip: true
    }
}
