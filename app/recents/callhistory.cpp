/*
 * Keeps the call list and the missed count in memory and signals changed after each edit. Edits
 * write the list to the store through an asynchronous save, and restoreHistory replaces the list
 * with the stored one.
 */
#include "recents/callhistory.h"

#include "core/scheduler.h"
#include "records/recordstore.h"

#include <QPointer>

namespace tellwick {

void CallHistory::addRecord(const CallRecord &record)
{
    m_history.prepend(record);
    if (m_history.size() > MaxRecords)
        m_history.resize(MaxRecords);
    if (record.incoming && !record.answered)
        ++m_missedCount;
    Q_EMIT changed();
    saveHistory();
}

void CallHistory::deleteCall(const CallRecord &record)
{
    const qsizetype at = m_history.indexOf(record);
    if (at < 0)
        return;
    m_history.removeAt(at);
    if (record.incoming && !record.answered && m_missedCount > 0)
        --m_missedCount;
    Q_EMIT changed();
    saveHistory();
}

void CallHistory::clearHistory()
{
    if (m_history.isEmpty())
        return;
    m_history.clear();
    m_missedCount = 0;
    Q_EMIT changed();
    saveHistory();
    if (m_log)
        m_log(QStringLiteral("Call history cleared"));
}

QCoro::Task<> CallHistory::saveHistory()
{
    // The QPointer tells whether this object still exists once the await resumes.
    QPointer<CallHistory> self(this);
    const bool ok = co_await tellwick::saveHistory(m_store, m_history);
    if (!ok && self)
        m_log(QStringLiteral("Could not save call history on this device."));
}

QCoro::Task<> CallHistory::restoreHistory()
{
    QPointer<CallHistory> self(this);
    auto restored = co_await tellwick::restoreHistory(m_store, m_clock.now());
    // A failed read, a destroyed object or an unmounted screen leaves the list as it is.
    if (!restored || !self || !m_mounted())
        co_return;
    m_history = std::move(*restored);
    Q_EMIT changed();
}

} // namespace tellwick
