import QtQuick
import Tellwick.Shell

// The application root: a stateless frame around the main screen.
Item {
    id: root

    required property DialerPageState state
    readonly property string title: "Tellwick Softphone"

    DialerPage {
        anchors.fill: parent
        state: root.state
    }
}
