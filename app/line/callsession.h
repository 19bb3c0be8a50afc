#pragma once

#include "core/scheduler.h"
#include "sip/sipuseragent.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace tellwick {

class DialerPageState;

// The call being shown, followed through the line's call events: who is on
// the other end, its state, the timer, the user's answers (answer, ignore,
// hang up), the end of the call with its history record, and the texts the
// call screen shows. One call is shown at a time: the latest event's call.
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
    Q_PROPERTY(bool incoming READ incoming NOTIFY changed)
    Q_PROPERTY(bool ringingIn READ ringingIn NOTIFY changed)
    Q_PROPERTY(QString timerText READ timerText NOTIFY changed)
    Q_PROPERTY(QString callSubtitle READ callSubtitle NOTIFY changed)
public:
    // Without a root the session only follows the call and its state.
    explicit CallSession(DialerPageState *root = nullptr, QObject *parent = nullptr);

    QObject *call() const { return m_call; }
    bool hasCall() const { return !m_call.isNull(); }
    CallState callState() const { return m_callState; }
    // A call is up while one is set and its last state is neither ended nor failed.
    bool callUp() const { return hasCall() && m_callState != CallState::Ended && m_callState != CallState::Failed; }
    void setCall(QObject *call, CallState state);
    void setCallState(CallState state);

    const QString &remoteName() const { return m_remoteName; }
    const QString &remoteNumber() const { return m_remoteNumber; }
    bool ignored() const { return m_ignored; }
    bool incoming() const { return m_incoming; }
    // The ringing incoming call's offer carries video.
    bool incomingVideo() const { return m_incomingVideo; }
    const std::optional<QDateTime> &callStart() const { return m_callStart; }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }

    // The line's call events.
    void handleCallEvent(SipCall *call, const CallEvent &event);

    // The user's answers.
    QCoro::Task<> doAnswer(bool video = false);
    Q_INVOKABLE void answer() { doAnswer(false); }
    Q_INVOKABLE void answerVideo() { doAnswer(true); }
    Q_INVOKABLE void ignore();
    Q_INVOKABLE void hangup();
    // A keypad key during the call, sent as an RFC 4733 telephone event.
    void sendDtmf(const QString &key);

    void startTimer();
    void stopTimer();
    // Writes the shown call to the history (nothing when nobody is known).
    void recordCall();

    // A call came in and is still ringing (neither up nor over).
    bool ringingIn() const;
    // The elapsed time as "MM:SS", minutes modulo 60.
    QString timerText() const;
    QString callSubtitle() const;
    // The status and subtitle word for a ringing incoming call.
    QString incomingKind() const;

    void cancelTimers();

Q_SIGNALS:
    void changed();

private:
    void callInitiated(SipCall *call);
    void callConfirmed();
    void callOver(const CallEvent &event);
    QString idleStatus() const;

    DialerPageState *m_root = nullptr;
    QPointer<QObject> m_call;
    CallState m_callState = CallState::None;
    QString m_remoteName;
    QString m_remoteNumber;
    bool m_incoming = false;
    bool m_incomingVideo = false;
    std::optional<QDateTime> m_callStart;
    std::chrono::milliseconds m_elapsed{0};
    Timer m_callTimer;
    Timer m_roomJoin;
    Timer m_transferDone;
    bool m_ignored = false;
};

} // namespace tellwick
