#include "rooms/videoroomgrid.h"

#include <algorithm>

namespace tellwick {

VideoRoomGrid videoRoomGridFor(int tiles, QSizeF area)
{
    VideoRoomGrid grid;
    if (tiles <= 0)
        return grid;
    if (tiles == 1)
        grid.columns = 1;
    else if (tiles <= 4)
        grid.columns = 2;
    else
        grid.columns = area.width() > area.height() ? 4 : 3;
    grid.rows = (tiles + grid.columns - 1) / grid.columns;
    const double cellWidth = (area.width() - VideoRoomGrid::Gap * (grid.columns - 1)) / grid.columns;
    const double cellHeight = (area.height() - VideoRoomGrid::Gap * (grid.rows - 1)) / grid.rows;
    // A window squeezed below the gaps still gets a shape, never a division by
    // nothing.
    grid.aspect = cellWidth / std::clamp(cellHeight, 1.0, 10000.0);
    grid.tileWidth = std::max(0.0, cellWidth);
    grid.tileHeight = grid.aspect > 0 ? grid.tileWidth / grid.aspect : 0;
    return grid;
}

} // namespace tellwick
