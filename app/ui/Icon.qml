import QtQuick
import Tellwick.Ui

// A filled Material Icons glyph, named by its ligature ("mic_off").
Text {
    id: icon

    property string name
    property real size: 24

    width: size
    height: size
    textFormat: Text.PlainText
    text: name
    font.family: "Material Icons"
    font.pointSize: Units.points(size)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
