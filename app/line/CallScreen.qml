import QtQuick
import Tellwick.Ui

// The call screen of the narrow layout.
CallView {
    objectName: "callScreen"
}
