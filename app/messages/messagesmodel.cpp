/*
 * Exposes MessageTile rows to QML under named roles. setRows() passes rows to the base class's
 * syncTo() and emits countChanged only when syncTo() returns true.
 */
#include "messages/messagesmodel.h"

namespace tellwick {

void MessagesModel::setRows(const QList<MessageTile> &rows)
{
    if (syncTo(rows))
        Q_EMIT countChanged();
}

QVariant MessagesModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and rows past the end give an empty QVariant.
    if (!index.isValid() || index.row() >= count())
        return {};
    const MessageTile &t = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return t.id;
    case TitleRole:
        return t.title;
    case WhenRole:
        return t.when;
    case TextRole:
        return t.text;
    case CallerNumberRole:
        return t.callerNumber;
    case UnseenRole:
        return t.unseen;
    case UrgentRole:
        return t.urgent;
    case RingBackRole:
        return t.ringBack;
    case DescriptionRole: {
        // For example, a tile titled "Front desk" that is unseen and urgent, at "10:02" with text
        // "Call back", reads "Front desk, New, Urgent, 10:02, Call back".
        QStringList parts{t.title};
        if (t.unseen)
            parts << QStringLiteral("New");
        if (t.urgent)
            parts << QStringLiteral("Urgent");
        if (!t.when.isEmpty())
            parts << t.when;
        if (!t.text.isEmpty())
            parts << t.text;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> MessagesModel::roleNames() const
{
    // QML reads TextRole as "said" and IdRole as "messageId".
    return {{IdRole, "messageId"},
            {TitleRole, "title"},
            {WhenRole, "when"},
            {TextRole, "said"},
            {CallerNumberRole, "callerNumber"},
            {UnseenRole, "unseen"},
            {UrgentRole, "urgent"},
            {RingBackRole, "ringBack"},
            {DescriptionRole, "description"}};
}

} // namespace tellwick
