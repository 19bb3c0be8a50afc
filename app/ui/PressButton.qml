import QtQuick
import QtQuick.Controls.Basic
import Tellwick.Ui

// The circular button of the keypad, the call controls and the call buttons.
// A press shows for at least 90 ms; fill, border, shadow and the 1-unit drop
// change over 70 ms. The whole square takes the hit. Without an action it is
// disabled: its content at 0.45 opacity, no presses, no click cursor, still
// announced as a button. With the keyboard focus it shows a ring, and Enter
// or Space runs the action.
Item {
    id: button

    property real size: 56
    default property alias content: face.data
    property color colour: "transparent"
    property color pressedColour: colour
    property color edge: "transparent"
    property var pressedEdge: undefined
    property var shadows: []
    property var action: null
    property string tooltip: ""
    property string semanticLabel: ""
    // A fill at rest in place of the colour: the two colours of a tone.
    property var gradientStart: undefined
    property var gradientEnd: undefined
    // The scheduler that times the pressed look (Look.clock).
    property QtObject clock: null
    // The keyboard focus ring's colour (the accent).
    property color focusColour: "#3B82F6"

    readonly property bool pressed: feedback.pressed
    readonly property bool hovered: area.containsMouse
    readonly property bool hasGradient: gradientStart !== undefined && gradientEnd !== undefined
    readonly property color borderColour: pressed && pressedEdge !== undefined ? pressedEdge : edge

    width: size
    height: size
    enabled: action !== null
    activeFocusOnTab: enabled

    Accessible.role: Accessible.Button
    Accessible.name: semanticLabel !== "" ? semanticLabel : tooltip
    Accessible.focusable: true
    Accessible.onPressAction: if (button.action) button.action()
    Keys.onPressed: event => {
        if (button.action && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space)) {
            button.action()
            event.accepted = true
        }
    }

    ToolTip.visible: tooltip !== "" && (area.containsMouse || area.pressedLong)
    ToolTip.text: tooltip
    ToolTip.delay: 600

    PressFeedback {
        id: feedback
        clock: button.clock
        enabled: button.action !== null
    }

    Item {
        id: circle

        objectName: "pressCircle"
        width: button.size
        height: button.size
        y: feedback.pressed ? 1 : 0
        Behavior on y { NumberAnimation { duration: 70 } }

        Shadows {
            anchors.fill: parent
            list: button.shadows
            radius: button.size / 2
            opacity: feedback.pressed ? 0 : 1
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 70 } }
        }
        ToneFill {
            anchors.fill: parent
            visible: button.hasGradient && opacity > 0
            radius: button.size / 2
            start: button.hasGradient ? button.gradientStart : "transparent"
            end: button.hasGradient ? button.gradientEnd : "transparent"
            opacity: feedback.pressed ? 0 : 1
            Behavior on opacity { NumberAnimation { duration: 70 } }
        }
        Rectangle {
            objectName: "pressFill"
            anchors.fill: parent
            radius: button.size / 2
            color: feedback.pressed ? button.pressedColour : (button.hasGradient ? "transparent" : button.colour)
            border.width: button.borderColour.a > 0 ? 1.5 : 0
            border.color: button.borderColour
            Behavior on color { ColorAnimation { duration: 70 } }
            Behavior on border.color { ColorAnimation { duration: 70 } }
        }
        Item {
            id: face

            objectName: "pressContent"
            anchors.fill: parent
            opacity: button.action !== null ? 1 : 0.45
        }
    }

    FocusRing {
        colour: button.focusColour
        cornerRadius: button.size / 2
    }

    MouseArea {
        id: area

        property bool pressedLong: false

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: button.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPressed: { pressedLong = false; feedback.down() }
        onReleased: feedback.up()
        onCanceled: { pressedLong = false; feedback.cancel() }
        onPressAndHold: pressedLong = true
        onClicked: if (button.action) button.action()
    }
}
