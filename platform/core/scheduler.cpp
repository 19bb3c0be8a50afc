/*
 * Implements timers as entries in an ordered map keyed by ascending ids. Each entry holds the
 * callback, an optional context guard, and either a parentless QTimer in real mode or a due time
 * on the manual monotonic clock. Timer handles reach their entry by id through a QPointer to the
 * scheduler, so they go inert once the entry or the scheduler is gone. In real mode each QTimer's
 * timeout calls fire(); in manual mode advance() repeatedly fires the earliest due entry. Manual
 * wall time is the monotonic value plus an offset that only manual() and setNow change.
 */
#include "core/scheduler.h"

#include <QTimer>

#include <chrono>

namespace tellwick {

void Timer::cancel()
{
    if (m_scheduler)
        m_scheduler->cancel(m_id);
    m_id = 0;
}

bool Timer::isActive() const
{
    // Id 0 never names an entry, because ids start at 1.
    return m_scheduler && m_id != 0 && m_scheduler->active(m_id);
}

Scheduler::Scheduler(QObject *parent) : QObject(parent) {}

Scheduler::~Scheduler()
{
    // The QTimers have no parent and are deleted here; pending callbacks never run.
    for (auto &[id, e] : m_entries)
        delete e.qtimer;
}

std::unique_ptr<Scheduler> Scheduler::manual(const QDateTime &start)
{
    auto s = std::make_unique<Scheduler>();
    s->m_manual = true;
    // Far from zero and from any wall time, so that mixing the clocks up
    // shows in tests.
    s->m_manualMonotonicMs = 1'000'000'000;
    // Chosen so that nowMs(), which is monotonic plus offset, equals `start` at the beginning.
    s->m_manualWallOffsetMs = start.toMSecsSinceEpoch() - s->m_manualMonotonicMs;
    return s;
}

QDateTime Scheduler::now() const
{
    if (m_manual)
        return QDateTime::fromMSecsSinceEpoch(nowMs());
    return QDateTime::currentDateTime();
}

qint64 Scheduler::nowMs() const
{
    if (m_manual)
        return m_manualMonotonicMs + m_manualWallOffsetMs;
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 Scheduler::nowUs() const
{
    if (m_manual)
        return nowMs() * 1000;
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 Scheduler::monotonicMs() const
{
    if (m_manual)
        return m_manualMonotonicMs;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 Scheduler::monotonicUs() const
{
    if (m_manual)
        return m_manualMonotonicMs * 1000;
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

Timer Scheduler::singleShot(std::chrono::milliseconds delay, QObject *context, Callback fn)
{
    return schedule(delay, context, std::move(fn), false);
}

Timer Scheduler::every(std::chrono::milliseconds interval, QObject *context, Callback fn)
{
    return schedule(interval, context, std::move(fn), true);
}

Timer Scheduler::schedule(std::chrono::milliseconds delay, QObject *context, Callback fn, bool repeat)
{
    const quint64 id = m_nextId++;
    Entry e;
    e.context = context;
    e.hasContext = context != nullptr;
    e.fn = std::move(fn);
    const qint64 ms = std::max<qint64>(0, delay.count());
    // A repeating entry advances by at least 1 ms. With a zero interval, advance() would find the
    // same entry due again at the same instant forever.
    e.intervalMs = repeat ? std::max<qint64>(1, ms) : 0;
    if (m_manual) {
        e.dueMs = m_manualMonotonicMs + ms;
    } else {
        // The QTimer has no parent; its entry owns it, and cancel, fire or the destructor deletes
        // it.
        auto *t = new QTimer;
        t->setTimerType(Qt::PreciseTimer);
        t->setSingleShot(!repeat);
        t->setInterval(int(ms));
        // The lambda captures the id rather than the entry, so a timeout after cancellation finds
        // nothing in fire(). Connecting with `this` as context ties the connection to the
        // scheduler.
        QObject::connect(t, &QTimer::timeout, this, [this, id] { fire(id); });
        t->start();
        e.qtimer = t;
    }
    m_entries.emplace(id, std::move(e));
    return Timer(this, id);
}

void Scheduler::fire(quint64 id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    Entry &e = it->second;
    // The context was given and has since been destroyed: the entry is dropped and the callback
    // never runs.
    if (e.hasContext && !e.context) {
        cancel(id);
        return;
    }
    Callback fn = e.fn; // the callback may cancel or reschedule itself
    // A one-shot entry is erased before its callback runs, so isActive() is already false inside
    // it.
    if (e.intervalMs == 0) {
        delete e.qtimer;
        m_entries.erase(it);
    } else if (m_manual) {
        // Counts from the previous due time, not from the clock. An interval of 30 due at 100 next
        // falls due at 130, without drift.
        e.dueMs += e.intervalMs;
    }
    fn();
}

void Scheduler::cancel(quint64 id)
{
    auto it = m_entries.find(id);
    if (it == m_entries.end())
        return;
    // Deletion is deferred because cancel can be reached from a callback that this timer's own
    // timeout is running.
    if (it->second.qtimer)
        it->second.qtimer->deleteLater();
    m_entries.erase(it);
}

bool Scheduler::active(quint64 id) const
{
    return m_entries.count(id) != 0;
}

void Scheduler::advance(std::chrono::milliseconds by)
{
    Q_ASSERT(m_manual);
    const qint64 target = m_manualMonotonicMs + std::max<qint64>(0, by.count());
    for (;;) {
        quint64 nextId = 0;
        qint64 nextDue = 0;
        for (const auto &[id, e] : m_entries) {
            // Picks the earliest due time within the target, with ties going to the lowest id. For
            // example, with id 2 due at +100 and id 3 due at +50, advance(100ms) fires id 3 at
            // +50, then id 2 at +100.
            if (e.dueMs <= target && (nextId == 0 || e.dueMs < nextDue)) {
                nextId = id;
                nextDue = e.dueMs;
            }
        }
        // Rescanning after every fire also catches entries that callbacks scheduled inside the
        // window.
        if (nextId == 0)
            break;
        // The max keeps the clock from moving backwards.
        m_manualMonotonicMs = std::max(m_manualMonotonicMs, nextDue);
        fire(nextId);
    }
    // Leaves the clock exactly at the target even when the last firing was earlier.
    m_manualMonotonicMs = target;
}

void Scheduler::setNow(const QDateTime &now)
{
    Q_ASSERT(m_manual);
    // Timers run on the monotonic clock: they keep their distance from "now".
    m_manualWallOffsetMs = now.toMSecsSinceEpoch() - m_manualMonotonicMs;
}

int Scheduler::pendingCount() const
{
    return int(m_entries.size());
}

} // namespace tellwick
