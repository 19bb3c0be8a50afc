#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "core/scheduler.h"

#include <chrono>

namespace tellwick {

// The pressed state of a press button. A press shows for at least 90 ms,
// even on the quickest click, so every tap is seen; a longer press ends the
// moment the pointer goes up. Time comes from the injected scheduler, so tests
// step through a click instead of sleeping.
class PressFeedback : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool pressed READ pressed NOTIFY pressedChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // A tellwick::Scheduler; without one a release is immediate.
    Q_PROPERTY(QObject *clock READ clock WRITE setClock NOTIFY clockChanged)
public:
    static constexpr std::chrono::milliseconds MinimumPressed{90};

    explicit PressFeedback(QObject *parent = nullptr);

    bool pressed() const { return m_pressed; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    QObject *clock() const { return m_clock; }
    void setClock(QObject *clock);

    // Pointer down: records the time and shows the pressed look.
    Q_INVOKABLE void down();
    // Pointer up: releases at once, or 90 ms after the press if that is later.
    Q_INVOKABLE void up();
    // Cancelled pointer: releases at once.
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void pressedChanged();
    void enabledChanged();
    void clockChanged();

private:
    void setPressed(bool pressed);
    qint64 nowMs() const;

    QPointer<Scheduler> m_clock;
    bool m_pressed = false;
    bool m_enabled = true;
    qint64 m_pressedAt = 0;
    Timer m_release;
};

} // namespace tellwick
