import QtQuick
import Tellwick.Ui
import Tellwick.Shell

// The wide layout's side menu: the business, "New call" (or the call in
// progress), the six tabs and, at the foot, the account card.
Rectangle {
    id: menu

    required property var state
    readonly property var look: state.look

    objectName: "sideMenu"
    width: 248
    color: look.bg

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: menu.look.line
    }

    Column {
        id: menuColumn
        x: 16
        y: 18
        width: menu.width - 32
        spacing: 6

        Row {
            spacing: 10
            height: 40
            BusinessMark {
                anchors.verticalCenter: parent.verticalCenter
                state: menu.state
                size: 32
            }
            Text {
                objectName: "sideBusinessName"
                anchors.verticalCenter: parent.verticalCenter
                width: menuColumn.width - 42
                text: menu.state.lineSettings.businessName
                textFormat: Text.PlainText
                color: menu.look.ink
                font.pixelSize: 18
                font.weight: Font.Bold
                font.letterSpacing: -0.2
                elide: Text.ElideRight
            }
        }
        Item { width: 1; height: 10 }
        FlatButton {
            objectName: "newCallButton"
            visible: !menu.state.call.callUp
            width: parent.width
            height: 44
            radius: 12
            look: menu.look
            fill: menu.look.accent
            hoverFill: Qt.darker(menu.look.accent, 1.06)
            accessibleName: "New call"
            action: function () {
                menu.state.navigation.selectTab(0)
                menu.state.dialling.focusNumber()
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "call"
                    size: 18
                    color: menu.look.onAccent
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "New call"
                    color: menu.look.onAccent
                    font.pointSize: Units.points(14.5)
                    font.weight: Font.DemiBold
                }
            }
        }
        OnCallPill {
            visible: menu.state.call.callUp
            width: parent.width
            state: menu.state
        }
        Item { width: 1; height: 10 }
        Repeater {
            model: 6
            SideItem {
                width: menuColumn.width
                state: menu.state
            }
        }
    }

    AccountCard {
        x: 16
        width: menu.width - 32
        height: implicitHeight
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        state: menu.state
    }
}
