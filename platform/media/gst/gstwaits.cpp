/*
 * Settles negotiation steps and queues the turns of one peer connection. settle stores a step's
 * result once and resumes the coroutine parked on it. takeTurn either claims a free turn at once
 * or parks on a new step that endTurn settles later through the UI link, so the next operation
 * resumes from the event loop.
 */
#include "media/gst/gstwaits.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace tellwick::gst {

void Step::settle(QString e, QString t, std::vector<StatsReport> s)
{
    // A second settle is ignored, so failAll after a normal settle changes nothing.
    if (done)
        return;
    done = true;
    error = std::move(e);
    text = std::move(t);
    stats = std::move(s);
    if (auto h = std::exchange(handle, {}))
        h.resume();
}

Waits::Waits(UiLinkPtr link) : m_link(std::move(link)) {}

Waits::~Waits() { *m_alive = false; }

std::shared_ptr<Step> Waits::newStep()
{
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [](const std::weak_ptr<Step> &w) {
                                       const auto s = w.lock();
                                       return !s || s->done;
                                   }),
                    m_pending.end());
    auto step = std::make_shared<Step>();
    m_pending.push_back(step);
    return step;
}

QCoro::Task<bool> Waits::takeTurn()
{
    if (!m_busy) {
        m_busy = true;
        co_return true;
    }
    // Copied before suspending, because the Waits may be destroyed while this coroutine waits.
    auto alive = m_alive;
    auto step = newStep();
    m_turns.push_back(step);
    const std::shared_ptr<Step> done = co_await wait(step);
    co_return *alive && done->error.isEmpty();
}

void Waits::endTurn()
{
    if (m_turns.empty()) {
        m_busy = false;
        return;
    }
    auto next = m_turns.front();
    m_turns.pop_front();
    m_link->post([next] { next->settle({}); });
}

Waits::Turn::~Turn()
{
    if (*m_alive)
        m_waits->endTurn();
}

void Waits::failAll(const QString &reason)
{
    std::vector<std::shared_ptr<Step>> steps;
    for (const auto &w : m_pending)
        if (auto s = w.lock(); s && !s->done)
            steps.push_back(s);
    m_pending.clear();
    // Queued turns are also in m_pending, so they settle with `reason` and their takeTurn returns
    // false.
    m_turns.clear();
    if (steps.empty() || !QCoreApplication::instance())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [steps, reason] {
            for (const auto &s : steps)
                s->settle(reason);
        },
        Qt::QueuedConnection);
}

} // namespace tellwick::gst
