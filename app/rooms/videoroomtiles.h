#pragma once

#include "rooms/videoroomtile.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The tiles of the video room's grid: this line first, then the others in
// the room's order. A tile keeps its place (and its delegate, so its video
// does not flicker) while others come and go.
class VideoRoomTiles : public RowListModel<VideoRoomTile>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the video room screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TileRole = Qt::UserRole + 1 };

    using RowListModel::RowListModel;

    void setRows(const QList<VideoRoomTile> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();
};

} // namespace tellwick
