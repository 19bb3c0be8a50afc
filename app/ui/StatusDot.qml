import QtQuick

// A status dot: a filled circle 8 across.
Rectangle {
    width: 8
    height: 8
    radius: 4
}
