import QtQuick
import Tellwick.Ui
import Tellwick.Call

// One call control: a round button over its label. On, it glows in its
// tone; off, it sits on the panel with its glyph in the tone's colour.
Column {
    id: toggle

    required property var look
    required property var call
    required property var modelData

    readonly property bool on: modelData.on

    objectName: "toggle_" + modelData.key
    width: 76
    spacing: 8

    PressButton {
        id: button
        anchors.horizontalCenter: parent.horizontalCenter
        size: 70
        clock: toggle.look.clock
        focusColour: toggle.look.accent
        gradientStart: toggle.on ? toggle.modelData.start : undefined
        gradientEnd: toggle.on ? toggle.modelData.end : undefined
        colour: toggle.look.panel
        pressedColour: toggle.on ? toggle.modelData.end
                                 : toggle.look.over(toggle.look.withOpacity(toggle.modelData.start, 0.16), toggle.look.panel)
        edge: toggle.on ? "transparent" : toggle.look.line
        shadows: toggle.on
                 ? [{ color: toggle.look.withOpacity(toggle.modelData.end, 0.40), offset: Qt.point(0, 6), blur: 16 }]
                 : toggle.look.keyShadow
        semanticLabel: toggle.modelData.accessibleName
        action: function () { toggle.call.trigger(toggle.modelData.key) }

        Icon {
            anchors.centerIn: parent
            name: toggle.modelData.icon
            size: 28
            color: toggle.on ? "white" : (toggle.look.dark ? toggle.modelData.start : toggle.modelData.end)
        }
    }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        textFormat: Text.PlainText
        text: toggle.modelData.label
        color: toggle.on ? toggle.look.ink : toggle.look.soft
        font.pointSize: Units.points(12.5)
        font.weight: toggle.on ? Font.DemiBold : Font.Medium
        elide: Text.ElideRight
        maximumLineCount: 1
        Accessible.ignored: true
    }
}
