/*
 * Exposes chat list rows to QML through RowListModel. setRows refreshes the rows already shown and
 * then hands the new list to syncTo. data maps each role to a ChatRow field, plus one composed
 * text used as the accessible name.
 */
#include "chat/chatlistmodel.h"

namespace tellwick {

void ChatListModel::setRows(const QList<chat::ChatRow> &rows)
{
    // A row that stays may still show new texts: take them over first.
    for (chat::ChatRow &shown : m_rows) {
        // indexOf matches on id alone, since ChatRow's equality compares only ids, so a row with a
        // new title or unread count still counts as the same row.
        const qsizetype i = rows.indexOf(shown);
        if (i >= 0)
            shown = rows[i];
    }
    // countChanged goes out only when syncTo returns true.
    if (syncTo(rows))
        Q_EMIT countChanged();
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const chat::ChatRow &r = m_rows[index.row()];
    switch (role) {
    case IdRole:
        return r.id;
    case TitleRole:
        return r.title;
    case WhenRole:
        return r.when;
    case SecondRole:
        return r.second;
    case UnreadRole:
        return r.unread;
    case EmphasisedRole:
        return r.emphasised();
    case GroupRole:
        return r.group;
    case PresenceRole:
        return r.presence;
    case HasDotRole:
        return r.hasDot;
    case RoomOpenRole:
        return r.roomOpen;
    case SelectedRole:
        return r.selected;
    case DescriptionRole: {
        QStringList parts{r.title};
        if (r.emphasised())
            parts << QString::number(r.unread) + QStringLiteral(" unread");
        // The single space rowFor puts in an empty second line is skipped here. For example, title
        // "Team", 3 unread, second "4 people" and when "Mon" read "Team, 3 unread, 4 people, Mon".
        if (!r.second.trimmed().isEmpty())
            parts << r.second;
        if (!r.when.isEmpty())
            parts << r.when;
        return parts.join(QStringLiteral(", "));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{IdRole, "conversationId"}, {TitleRole, "title"},       {WhenRole, "when"},
            {SecondRole, "second"},      {UnreadRole, "unread"},      {EmphasisedRole, "emphasised"},
            {GroupRole, "group"},        {PresenceRole, "presence"},  {HasDotRole, "hasDot"},
            {RoomOpenRole, "roomOpen"},  {SelectedRole, "selected"},  {DescriptionRole, "description"}};
}

} // namespace tellwick
