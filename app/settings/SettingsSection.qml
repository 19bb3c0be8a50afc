import QtQuick
import Tellwick.Ui

// One collapsible section of the settings screen: a card whose header (the
// title and a chevron) opens and closes it. Sections are told apart by their
// titles; which are open is the state's (AppInfo).
Rectangle {
    id: section

    required property var look
    required property var info
    property string title
    readonly property bool open: info.openSections.indexOf(title) >= 0
    default property alias body: bodyColumn.data

    objectName: "section " + title
    implicitHeight: header.height + (open ? bodyColumn.implicitHeight + 16 : 0)
    radius: 16
    color: look.panel
    border.width: 1
    border.color: open ? look.tint : look.line

    FlatButton {
        id: header
        objectName: "sectionHeader"
        width: parent.width
        height: 52
        radius: section.radius
        look: section.look
        hoverFill: section.look.withOpacity(section.look.accent, 0.08)
        accessibleName: section.title + (section.open ? ", open" : ", closed")
        action: () => section.info.toggleSection(section.title)

        Text {
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: section.title
            color: section.look.ink
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Icon {
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            name: section.open ? "expand_less" : "expand_more"
            size: 22
            color: section.look.soft
        }
    }
    Column {
        id: bodyColumn
        x: 16
        y: header.height
        width: section.width - 32
        spacing: 10
        visible: section.open
    }
}
