#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <map>
#include <memory>

namespace tellwick {

class Scheduler;

// A scheduled callback. Copies refer to the same schedule; cancelling one that
// already ran, was cancelled, or whose scheduler is gone is harmless.
class Timer
{
public:
    Timer() = default;
    void cancel();
    bool isActive() const;
    explicit operator bool() const { return isActive(); }

private:
    friend class Scheduler;
    Timer(Scheduler *scheduler, quint64 id) : m_scheduler(scheduler), m_id(id) {}
    QPointer<Scheduler> m_scheduler;
    quint64 m_id = 0;
};

// The one source of "now" and of every timer in the program. It keeps two
// clocks: the wall clock (now(), nowMs(), nowUs()), which is only for stamps
// that are shown or stored, and a monotonic clock (monotonicMs(),
// monotonicUs()) that never jumps when the system's time is set; every timer,
// deadline and measured duration runs on the monotonic one. The real
// scheduler follows the system's clocks and Qt's event loop; a manual one only
// moves when a test calls advance(), firing what fell due in deadline order.
class Scheduler : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void()>;

    explicit Scheduler(QObject *parent = nullptr);
    ~Scheduler() override;

    // A scheduler whose clock starts at `start` and stands still until advance().
    static std::unique_ptr<Scheduler> manual(const QDateTime &start);
    bool isManual() const { return m_manual; }

    // Wall time: for stamps shown or stored, never for measuring time.
    QDateTime now() const; // local time
    qint64 nowMs() const;  // milliseconds since the epoch
    qint64 nowUs() const;  // microseconds since the epoch

    // Monotonic time, from an arbitrary origin: for deadlines and durations.
    qint64 monotonicMs() const;
    qint64 monotonicUs() const;

    // Runs `fn` once after `delay`, unless `context` was destroyed meanwhile.
    Timer singleShot(std::chrono::milliseconds delay, QObject *context, Callback fn);
    // Runs `fn` every `interval` until cancelled or `context` is destroyed.
    Timer every(std::chrono::milliseconds interval, QObject *context, Callback fn);

    // co_await scheduler.sleep(600ms);
    auto sleep(std::chrono::milliseconds delay)
    {
        struct Awaiter {
            Scheduler *s;
            std::chrono::milliseconds d;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h) { s->singleShot(d, s, [h] { h.resume(); }); }
            void await_resume() const noexcept {}
        };
        return Awaiter{this, delay};
    }

    // Manual schedulers only: moves the clock forward, running every callback
    // that falls due on the way at its own moment.
    void advance(std::chrono::milliseconds by);
    // Manual schedulers only: sets the wall clock, as when the system's time
    // is changed. The monotonic clock and every pending timer stay as they
    // are.
    void setNow(const QDateTime &now);
    int pendingCount() const;

private:
    friend class Timer;
    struct Entry {
        QPointer<QObject> context;
        bool hasContext = false;
        Callback fn;
        qint64 intervalMs = 0; // 0: one shot
        qint64 dueMs = 0;      // manual mode, on the monotonic clock
        QObject *qtimer = nullptr;
    };

    Timer schedule(std::chrono::milliseconds delay, QObject *context, Callback fn, bool repeat);
    void cancel(quint64 id);
    bool active(quint64 id) const;
    void fire(quint64 id);

    bool m_manual = false;
    // Manual mode: the monotonic clock, and how far the wall clock is from it.
    qint64 m_manualMonotonicMs = 0;
    qint64 m_manualWallOffsetMs = 0;
    quint64 m_nextId = 1;
    std::map<quint64, Entry> m_entries;
};

} // namespace tellwick
