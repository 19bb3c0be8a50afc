#pragma once

#include "chat/chatlistrows.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The rows of the chat list, in the controller's order. A row keeps its
// place while others come and go, so the list keeps its scroll position.
class ChatListModel : public RowListModel<chat::ChatRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        WhenRole,
        SecondRole,
        UnreadRole,
        EmphasisedRole,
        GroupRole,
        PresenceRole,
        HasDotRole,
        RoomOpenRole,
        SelectedRole,
        DescriptionRole, // the row's accessible name
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    void setRows(const QList<chat::ChatRow> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
};

} // namespace tellwick
