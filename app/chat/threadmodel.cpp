/*
 * Serves the open conversation's rows to QML. setRows hands a freshly built list to syncTo from
 * RowListModel, and countChanged fires only when that call reports true. data maps each role to
 * one ThreadRow field, turns the kind into a word and builds the spoken description from several
 * fields; roleNames gives QML the matching names. row finds a message row by key for taps and
 * menus.
 */
#include "chat/threadmodel.h"

namespace tellwick {

// Linear scan where the first match wins. The loader row, keyed "older", is never returned, and a
// key with no row gives nullptr.
const chat::ThreadRow *ThreadModel::row(const QString &key) const
{
    for (const chat::ThreadRow &r : m_rows) {
        if (r.key == key && r.kind != chat::ThreadRow::Older)
            return &r;
    }
    return nullptr;
}

void ThreadModel::setRows(const QList<chat::ThreadRow> &rows)
{
    // countChanged is emitted only when syncTo returns true.
    if (syncTo(rows))
        Q_EMIT countChanged();
}

namespace {

// Room events read as their words plus the footer time, for example "You started a video room ·
// 14:05". Bubbles join the sender, the file, the body and the footer with ": ", for example "You:
// report.pdf, <size> · Tap to open: hello: 14:05". An empty body is left out.
QString description(const chat::ThreadRow &r)
{
    QStringList parts;
    if (r.kind == chat::ThreadRow::RoomEvent)
        return r.footer.isEmpty() ? r.body : r.body + QStringLiteral(" · ") + r.footer;
    // threadRow fills the sender only for others' messages in a group, so others' messages in a
    // direct chat read as "Them".
    parts << (r.mine ? QStringLiteral("You") : r.sender.isEmpty() ? QStringLiteral("Them") : r.sender);
    if (!r.fileName.isEmpty())
        parts << r.fileName + QStringLiteral(", ") + r.fileLine;
    if (!r.body.isEmpty())
        parts << r.body;
    parts << r.footer;
    return parts.join(QStringLiteral(": "));
}

} // namespace

QVariant ThreadModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end, invalid indexes and unknown roles all give an empty QVariant.
    if (!index.isValid() || index.row() >= count())
        return {};
    const chat::ThreadRow &r = m_rows[index.row()];
    switch (role) {
    case KindRole:
        // Any kind that is neither Bubble nor RoomEvent reads as "older".
        return r.kind == chat::ThreadRow::Bubble      ? QStringLiteral("bubble")
               : r.kind == chat::ThreadRow::RoomEvent ? QStringLiteral("event")
                                                      : QStringLiteral("older");
    case KeyRole:
        return r.key;
    case MineRole:
        return r.mine;
    case SendingRole:
        return r.sending;
    case FailedRole:
        return r.failed;
    case DeletedRole:
        return r.deleted;
    case SenderRole:
        return r.sender;
    case BodyRole:
        return r.body;
    case FooterRole:
        return r.footer;
    case SentRole:
        return r.sent;
    case DayLabelRole:
        return r.dayLabel;
    case FileNameRole:
        return r.fileName;
    case FileLineRole:
        return r.fileLine;
    case FileIconRole:
        return r.fileIcon;
    case FileOpensRole:
        return r.fileOpens;
    case DescriptionRole:
        return description(r);
    }
    return {};
}

QHash<int, QByteArray> ThreadModel::roleNames() const
{
    // These names pair one-to-one with the Role enum, and QML delegates reach each field through
    // them.
    return {{KindRole, "kind"},         {KeyRole, "key"},           {MineRole, "mine"},
            {SendingRole, "sending"},   {FailedRole, "failed"},     {DeletedRole, "deleted"},
            {SenderRole, "sender"},     {BodyRole, "body"},         {FooterRole, "footer"},
            {SentRole, "sent"},         {DayLabelRole, "dayLabel"}, {FileNameRole, "fileName"},
            {FileLineRole, "fileLine"}, {FileIconRole, "fileIcon"}, {FileOpensRole, "fileOpens"},
            {DescriptionRole, "description"}};
}

} // namespace tellwick
