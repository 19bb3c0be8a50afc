#include "rooms/videoroomtiles.h"

namespace tellwick {

void VideoRoomTiles::setRows(const QList<VideoRoomTile> &rows)
{
    // A tile that stays may show new pictures, a new name or a new
    // microphone: take them over first (the sync then tells the views).
    for (VideoRoomTile &shown : m_rows) {
        const qsizetype i = rows.indexOf(shown);
        if (i >= 0)
            shown = rows[i];
    }
    if (syncTo(rows))
        Q_EMIT countChanged();
}

QVariant VideoRoomTiles::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count() || role != TileRole)
        return {};
    return QVariant::fromValue(m_rows[index.row()]);
}

QHash<int, QByteArray> VideoRoomTiles::roleNames() const
{
    return {{TileRole, "tile"}};
}

} // namespace tellwick
