/*
 * Keeps a button's pressed look on for at least MinimumPressed: down() stamps the time from the
 * scheduler, up() releases at once or arms m_release for the time still owed, and cancel() or
 * disabling drops any pending release.
 */
#include "ui/pressfeedback.h"

namespace tellwick {

PressFeedback::PressFeedback(QObject *parent) : QObject(parent) {}

void PressFeedback::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Disabling clears the pressed look and any pending release at once, since down() and up() do
    // nothing while disabled.
    if (!enabled)
        cancel();
    Q_EMIT enabledChanged();
}

void PressFeedback::setClock(QObject *clock)
{
    auto *scheduler = qobject_cast<Scheduler *>(clock);
    if (scheduler == m_clock)
        return;
    m_clock = scheduler;
    // Until the first press, "the last press" is the moment the clock arrived.
    if (!m_pressed)
        m_pressedAt = nowMs();
    Q_EMIT clockChanged();
}

qint64 PressFeedback::nowMs() const
{
    return m_clock ? m_clock->monotonicMs() : 0;
}

void PressFeedback::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    Q_EMIT pressedChanged();
}

void PressFeedback::down()
{
    if (!m_enabled)
        return;
    m_release.cancel();
    m_pressedAt = nowMs();
    setPressed(true);
}

void PressFeedback::up()
{
    if (!m_enabled || !m_pressed)
        return;
    const qint64 held = nowMs() - m_pressedAt;
    const qint64 minimum = MinimumPressed.count();
    if (!m_clock || held >= minimum) {
        setPressed(false);
        return;
    }
    // Example: a press held 30 ms gets a release 60 ms later; any earlier pending release is
    // cancelled first so only one fires.
    m_release.cancel();
    m_release = m_clock->singleShot(std::chrono::milliseconds(minimum - held), this, [this] { setPressed(false); });
}

void PressFeedback::cancel()
{
    m_release.cancel();
    setPressed(false);
}

} // namespace tellwick
