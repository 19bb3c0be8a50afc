#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSizeF>

namespace tellwick {

// How the video room lays out its tiles when two or more people are with
// this line: columns and rows, and the tile size that fills the area.
struct VideoRoomGrid {
    Q_GADGET
    QML_VALUE_TYPE(videoRoomGrid)
    Q_PROPERTY(int columns MEMBER columns)
    Q_PROPERTY(int rows MEMBER rows)
    Q_PROPERTY(double aspect MEMBER aspect)
    Q_PROPERTY(double tileWidth MEMBER tileWidth)
    Q_PROPERTY(double tileHeight MEMBER tileHeight)
    Q_PROPERTY(double gap MEMBER gap)
public:
    static constexpr double Gap = 8;

    int columns = 1;
    int rows = 0;
    // Width over height of every tile.
    double aspect = 1;
    double tileWidth = 0;
    double tileHeight = 0;
    double gap = Gap;

    friend bool operator==(const VideoRoomGrid &, const VideoRoomGrid &) = default;
};

// One column for one tile, two for two to four, and for five or more four
// when the area is wider than high, else three; as many rows as needed, 8
// units apart both ways, the tiles shaped so the grid fills the area.
VideoRoomGrid videoRoomGridFor(int tiles, QSizeF area);

} // namespace tellwick
