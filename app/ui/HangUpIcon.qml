import QtQuick

// The hang-up glyph in white.
Icon {
    name: "call_end"
    color: "white"
}
