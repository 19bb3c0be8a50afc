#pragma once

#include "core/scheduler.h"
#include "sip/sipuseragent.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace tellwick {

// The call being shown: who is on the other end, its last reported state and
// how long it has been up.
class CallSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool hasCall READ hasCall NOTIFY changed)
    Q_PROPERTY(bool callUp READ callUp NOTIFY changed)
    Q_PROPERTY(QString remoteName READ remoteName NOTIFY changed)
    Q_PROPERTY(QString remoteNumber READ remoteNumber NOTIFY changed)
    Q_PROPERTY(bool ignored READ ignored NOTIFY changed)
public:
    explicit CallSession(QObject *parent = nullptr) : QObject(parent) {}

    QObject *call() const { return m_call; }
    bool hasCall() const { return !m_call.isNull(); }
    CallState callState() const { return m_callState; }
    // A call is up while one is set and its last state is neither ended nor failed.
    bool callUp() const { return hasCall() && m_callState != CallState::Ended && m_callState != CallState::Failed; }
    void setCall(QObject *call, CallState state)
    {
        m_call = call;
        m_callState = state;
        Q_EMIT changed();
    }
    void setCallState(CallState state)
    {
        m_callState = state;
        Q_EMIT changed();
    }

    const QString &remoteName() const { return m_remoteName; }
    const QString &remoteNumber() const { return m_remoteNumber; }
    bool ignored() const { return m_ignored; }
    const std::optional<QDateTime> &callStart() const { return m_callStart; }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }

    void cancelTimers() { m_callTimer.cancel(); }

    // The line's call events. For now this follows which call is shown and
    // its state; the rest of the call's life builds on it.
    void handleCallEvent(SipCall *call, const CallEvent &event)
    {
        if (event.state == CallState::CallInitiation) {
            m_remoteNumber = call->remoteIdentity().trimmed();
            setCall(call, event.state);
            return;
        }
        if (call != m_call.data())
            return;
        switch (event.state) {
        case CallState::Muted:
        case CallState::Unmuted:
        case CallState::Hold:
        case CallState::Unhold:
        case CallState::Refer:
            return;
        default:
            setCallState(event.state);
        }
    }

Q_SIGNALS:
    void changed();

private:
    QPointer<QObject> m_call;
    CallState m_callState = CallState::None;
    QString m_remoteName;
    QString m_remoteNumber;
    std::optional<QDateTime> m_callStart;
    std::chrono::milliseconds m_elapsed{0};
    Timer m_callTimer;
    bool m_ignored = false;
};

} // namespace tellwick
