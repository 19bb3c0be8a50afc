import QtQuick
import Tellwick.Recents

// What the recents screens show while there are no calls yet.
EmptyPane {
    objectName: "noHistory"
    icon: "history"
    title: "No calls yet"
    text: "Calls you make and receive on this phone are listed here, newest first."
}
