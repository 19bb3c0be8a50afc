#pragma once

#include "chat/threadrows.h"
#include "ui/syncedlistmodel.h"

#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The open conversation's rows, newest first (the list grows upwards from
// the composer). Rows that stay keep their place when a message comes,
// goes or changes state.
class ThreadModel : public RowListModel<chat::ThreadRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the chat thread")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        KindRole = Qt::UserRole + 1, // "bubble", "event" or "older"
        KeyRole,
        MineRole,
        SendingRole,
        FailedRole,
        DeletedRole,
        SenderRole,
        BodyRole,
        FooterRole,
        SentRole,
        DayLabelRole,
        FileNameRole,
        FileLineRole,
        FileIconRole,
        FileOpensRole,
        DescriptionRole, // what assistive tools read for the row
    };
    Q_ENUM(Role)

    using RowListModel::RowListModel;

    const chat::ThreadRow *row(const QString &key) const;
    void setRows(const QList<chat::ThreadRow> &rows);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
};

} // namespace tellwick
