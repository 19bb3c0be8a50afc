#pragma once

#include "media/gst/uithread.h"
#include "media/peerconnection.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>
#include <vector>

namespace tellwick::gst {

// One pending wait of a negotiation step: settled once, with a text (an SDP,
// nothing) or an error, on the UI thread.
struct Step
{
    std::coroutine_handle<> handle;
    bool done = false;
    QString error;
    QString text;
    std::vector<StatsReport> stats;

    void settle(QString error, QString text = {}, std::vector<StatsReport> stats = {});
};

// `co_await wait(step)` resumes once the step is settled (at once when it
// already is) and gives the step back.
class StepAwaiter
{
public:
    explicit StepAwaiter(std::shared_ptr<Step> step) : m_step(std::move(step)) {}
    bool await_ready() const noexcept { return m_step->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { m_step->handle = h; }
    std::shared_ptr<Step> await_resume() noexcept { return m_step; }

private:
    std::shared_ptr<Step> m_step;
};

inline StepAwaiter wait(std::shared_ptr<Step> step) { return StepAwaiter(std::move(step)); }

// The waits of one peer connection. Every step it waits on is made here, so
// closing the connection can settle those still pending; and its operations
// take turns, one negotiation at a time, each after the one before ended.
// Whoever waits resumes from the event loop when the turn comes or the waits
// fail, never inside the call that hands on the turn or fails them.
class Waits
{
public:
    // `link`: the connection's, through which a turn is handed on.
    explicit Waits(UiLinkPtr link);
    ~Waits();
    Waits(const Waits &) = delete;
    Waits &operator=(const Waits &) = delete;

    // A new step, failed by failAll() unless settled first.
    std::shared_ptr<Step> newStep();
    // The turn: true once it is ours (hold a Turn until the operation ends);
    // false when the waits failed or went meanwhile.
    QCoro::Task<bool> takeTurn();
    // Settles every pending step with `reason`, later from the event loop:
    // whoever awaits may be the one closing or destroying the connection
    // right now. Those queued for the turn are dropped.
    void failAll(const QString &reason);

    // Holds the turn for one operation and hands it on when it goes, unless
    // the waits are gone by then.
    class Turn
    {
    public:
        explicit Turn(Waits &waits) : m_waits(&waits), m_alive(waits.m_alive) {}
        ~Turn();
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;

    private:
        Waits *m_waits;
        std::shared_ptr<bool> m_alive;
    };

private:
    void endTurn();

    UiLinkPtr m_link;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::vector<std::weak_ptr<Step>> m_pending;
    std::deque<std::shared_ptr<Step>> m_turns;
    bool m_busy = false;
};

} // namespace tellwick::gst
