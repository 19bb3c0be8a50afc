import QtQuick
import QtQuick.Dialogs

// Qt's own file dialog, for desktops without a file-chooser portal. The
// thread loads this file the first time it is needed: the dialogs module and
// its libraries stay out of the program's start.
Item {
    id: root

    signal picked(url file)

    function open() {
        dialog.open()
    }

    FileDialog {
        id: dialog
        objectName: "chatFileDialog"
        title: "Attach a file"
        fileMode: FileDialog.OpenFile
        onAccepted: root.picked(selectedFile)
    }
}
