import QtQuick
import Tellwick.Call
import Tellwick.Line
import Tellwick.Rooms
import Tellwick.Service
import Tellwick.Shell

// The main screen. Wide windows get the desktop layout; narrower ones a column
// of at most 440 units, centred, showing the call, the sign-in screen or the
// tab shell.
Rectangle {
    id: page

    required property DialerPageState state
    readonly property bool wide: state.useDesktopLayout(width, height)
    // A video room covers the main screen, in both layouts, while it is open.
    readonly property bool roomShown: state.roomScreen !== null

    objectName: "dialerPage"
    color: state.look.bg

    Component.onCompleted: state.startUp()
    Component.onDestruction: state.shutDown()

    // A setup link that arrived while a line is signed in asks before it
    // replaces the line.
    ReplaceLineDialog {
        state: page.state
    }

    // The far end's request to add video asks before the camera turns on.
    CameraConsentDialog {
        state: page.state
    }

    // Why a video room did not open.
    RoomNoticeDialog {
        look: page.state.look
        opener: page.state.roomOpener
    }

    // What assistive tools announce: the line registering, a call ringing
    // in, missed calls.
    Item {
        objectName: "announcement"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: page.state.announcer.text
    }

    Loader {
        anchors.fill: parent
        active: page.wide
        visible: !page.roomShown
        sourceComponent: DesktopLayout {
            state: page.state
        }
    }

    Item {
        id: narrow

        objectName: "narrowColumn"
        visible: !page.wide && !page.roomShown
        width: Math.min(page.width, page.state.narrowMaxWidth)
        height: page.height
        anchors.horizontalCenter: page.horizontalCenter

        // The narrow screens are read from their files when first shown: a
        // wide window never reads the call screen and the tab shell.
        Loader {
            anchors.fill: parent
            active: !page.wide
            readonly property url file: {
                switch (page.state.screen) {
                case DialerPageState.Screen.Call:
                    return Qt.resolvedUrl("../Call/CallScreen.qml")
                case DialerPageState.Screen.SignIn:
                    return Qt.resolvedUrl("../Line/SignInScreen.qml")
                default:
                    return Qt.resolvedUrl("TabShell.qml")
                }
            }
            onFileChanged: setSource(file, {state: page.state})
            Component.onCompleted: {
                if (source.toString() === "")
                    setSource(file, {state: page.state})
            }
        }
    }

    // Read from its file when a room opens, so start-up never reads it.
    Loader {
        objectName: "roomScreenLoader"

        readonly property var screen: page.state.roomScreen
        // Where the keyboard was before the room opened; it goes back there.
        property Item focusBefore: null

        function follow() {
            if (screen) {
                focusBefore = Window.activeFocusItem
                setSource(Qt.resolvedUrl("../Rooms/VideoRoomPage.qml"), {room: screen, look: page.state.look})
            } else {
                setSource("")
                Qt.callLater(giveFocusBack)
            }
        }
        function giveFocusBack() {
            if (focusBefore)
                focusBefore.forceActiveFocus()
            focusBefore = null
        }

        anchors.fill: parent
        onScreenChanged: follow()
        Component.onCompleted: if (screen) follow()
        onLoaded: item.forceActiveFocus()
    }
}
