#include "shell/callhistory.h"

#include "core/scheduler.h"
#include "shell/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/recordstore.h"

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

QCoro::Task<> CallHistory::saveHistory()
{
    QPointer<DialerPageState> root(&m_root);
    const bool ok = co_await tellwick::saveHistory(m_root.store(), m_history);
    if (!ok && root)
        root->log()->write(QStringLiteral("Could not save call history on this device."));
}

QCoro::Task<> CallHistory::restoreHistory()
{
    QPointer<DialerPageState> root(&m_root);
    auto restored = co_await tellwick::restoreHistory(m_root.store(), m_root.scheduler().now());
    if (!restored || !root || !root->mounted())
        co_return;
    m_history = std::move(*restored);
    Q_EMIT changed();
}

} // namespace tellwick
