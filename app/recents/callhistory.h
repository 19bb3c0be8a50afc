#pragma once

#include "records/callrecord.h"
#include "records/hooks.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

class KeyValueStore;
class Scheduler;

// The local call history, newest first, at most 200 records.
class CallHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int missedCount READ missedCount NOTIFY changed)
public:
    static constexpr int MaxRecords = 200;

    // Kept in the store; "now" for the restore comes from the clock; a
    // failed save is written to the log; a restore that finishes after the
    // main screen went away is dropped.
    CallHistory(KeyValueStore &store, Scheduler &clock, LogWriter log, MountedCheck mounted, QObject *parent = nullptr)
        : QObject(parent), m_store(store), m_clock(clock), m_log(std::move(log)), m_mounted(std::move(mounted))
    {
    }

    const QList<CallRecord> &history() const { return m_history; }
    int count() const { return int(m_history.size()); }
    int missedCount() const { return m_missedCount; }
    // An incoming call was recorded unanswered.
    void addMissedCall()
    {
        ++m_missedCount;
        Q_EMIT changed();
    }
    // Puts a record at the front (keeping at most MaxRecords), counts it as
    // missed when it came in unanswered, and saves the history.
    void addRecord(const CallRecord &record);
    // Removes the first record equal to `record`, without asking; a missed
    // one lowers the missed count (not below 0). Saves the history.
    void deleteCall(const CallRecord &record);
    // Empties the history (the screen has asked first) and the missed count,
    // saves, and logs "Call history cleared". Nothing when it is empty.
    Q_INVOKABLE void clearHistory();
    void clearMissedCount()
    {
        if (m_missedCount == 0)
            return;
        m_missedCount = 0;
        Q_EMIT changed();
    }

    QCoro::Task<> saveHistory();
    QCoro::Task<> restoreHistory();

Q_SIGNALS:
    void changed();

private:
    KeyValueStore &m_store;
    Scheduler &m_clock;
    LogWriter m_log;
    MountedCheck m_mounted;
    QList<CallRecord> m_history;
    int m_missedCount = 0;
};

} // namespace tellwick
