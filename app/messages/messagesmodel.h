#pragma once

#include "messages/messagetile.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The tiles of the Messages screen, in the service's order. Rows that stay
// keep their place when one is marked seen, deleted or put back.
class MessagesModel : public RowListModel<MessageTile>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the agent's messages")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        WhenRole,
        TextRole,
        CallerNumberRole,
        UnseenRole,
        UrgentRole,
        RingBackRole,
        DescriptionRole, // the tile's accessible name
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    void setRows(const QList<MessageTile> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
};

} // namespace tellwick
