pragma Singleton
import QtQuick

// Type sizes in logical units. Qt's pixel sizes are whole numbers; sizes such
// as 12.5 go in as points, which the desktop's 96 logical dots per inch turn
// back into exactly these units.
QtObject {
    function points(units) {
        return units * 0.75
    }
}
