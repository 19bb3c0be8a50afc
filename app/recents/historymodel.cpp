/*
 * Lists CallHistory's records, all of them or only the missed ones, for QML views, and works out
 * every display text from the record at read time. refresh copies the filtered history into m_rows
 * through syncRows. data formats the row asked for with the historytexts and whentext helpers,
 * using the phone-book lookup and the clock's current time.
 */
#include "recents/historymodel.h"

#include "core/scheduler.h"
#include "recents/callhistory.h"
#include "recents/historytexts.h"
#include "records/whentext.h"

namespace tellwick {

HistoryModel::HistoryModel(const CallHistory &history, const Scheduler &clock, NameLookup nameFor, QObject *parent)
    : SyncedListModel(parent), m_history(history), m_clock(clock), m_nameFor(std::move(nameFor))
{
    // Fills the rows at once, so the model is usable before the history first changes.
    refresh();
}

void HistoryModel::setMissedOnly(bool missedOnly)
{
    // Setting the same filter again neither resyncs nor signals.
    if (missedOnly == m_missedOnly)
        return;
    m_missedOnly = missedOnly;
    refresh();
    Q_EMIT missedOnlyChanged();
}

void HistoryModel::refresh()
{
    QList<CallRecord> wanted;
    for (const CallRecord &r : m_history.history()) {
        if (!m_missedOnly || isMissed(r))
            wanted.append(r);
    }
    // The count is taken before the sync so that countChanged fires only when the number of rows
    // differs, not on every refresh.
    const int before = count();
    syncRows(m_rows, wanted);
    if (count() != before)
        Q_EMIT countChanged();
}

int HistoryModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: child indexes have no rows.
    return parent.isValid() ? 0 : count();
}

QVariant HistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const CallRecord &r = m_rows[index.row()];
    // The time is read on every call, so day texts are right once the views read the rows again
    // after a refresh.
    const QDateTime now = m_clock.now();
    switch (role) {
    case RecordRole:
        return QVariant::fromValue(r);
    case NumberRole:
        return r.number;
    case DisplayNameRole:
        return displayName(r, m_nameFor);
    case TitleRole:
        return titleOf(displayName(r, m_nameFor));
    case SubtitleRole:
        return whenText(r.at, now) + QStringLiteral(" · ") + outcomeText(r);
    case DeskSubtitleRole:
        return deskSubtitle(r, displayName(r, m_nameFor));
    case OutcomeTextRole:
        return outcomeText(r);
    case OutcomeIconRole:
        return outcomeIcon(r);
    case OutcomeColourRole:
        return outcomeColour(r);
    case MissedRole:
        return isMissed(r);
    case CallableRole:
        return isCallable(r);
    case ClockRole:
        return clockText(r.at);
    case DayHeadingRole:
        return dayHeading(r.at, now);
    case StartsDayRole:
        // Rows are newest first, so the previous row is the later call; headings TODAY, TODAY,
        // YESTERDAY for rows 0 to 2 give true, false, true.
        return index.row() == 0 || dayHeading(m_rows[index.row() - 1].at, now) != dayHeading(r.at, now);
    case CallTipRole:
        return isCallable(r) ? QStringLiteral("Call back") : QStringLiteral("Number withheld");
    case CallNameRole:
        // For a call from Ada this is "Call back Ada".
        return isCallable(r) ? QStringLiteral("Call back ") + titleOf(displayName(r, m_nameFor))
                             : QStringLiteral("Number withheld");
    case DescriptionRole:
        return titleOf(displayName(r, m_nameFor)) + QStringLiteral(", ") + whenText(r.at, now)
            + QStringLiteral(", ") + outcomeText(r);
    default:
        return {};
    }
}

QHash<int, QByteArray> HistoryModel::roleNames() const
{
    // QML delegates read each role by these names.
    return {
        {RecordRole, "record"},
        {NumberRole, "number"},
        {DisplayNameRole, "displayName"},
        {TitleRole, "title"},
        {SubtitleRole, "subtitle"},
        {DeskSubtitleRole, "deskSubtitle"},
        {OutcomeTextRole, "outcomeText"},
        {OutcomeIconRole, "outcomeIcon"},
        {OutcomeColourRole, "outcomeColour"},
        {MissedRole, "missed"},
        {CallableRole, "callable"},
        {ClockRole, "clock"},
        {DayHeadingRole, "dayHeading"},
        {StartsDayRole, "startsDay"},
        {CallTipRole, "callTip"},
        {CallNameRole, "callName"},
        {DescriptionRole, "description"},
    };
}

} // namespace tellwick
