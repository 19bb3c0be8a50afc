#pragma once

#include "core/scheduler.h"
#include "records/callrecord.h"
#include "records/contact.h"
#include "records/hooks.h"
#include "sip/activecall.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tellwick {

class InCallControls;

// The call being shown, followed through the line's call events: who is on
// the other end, its state, the timer, the user's answers (answer, ignore,
// hang up), the end of the call with its history record, and the texts the
// call screen shows. One call is shown at a time: a call that comes in
// while one is up is turned away busy (486) and kept in the history as
// missed, so the call on screen can always be ended.
//
// The session decides and announces; it drives nothing outside the call's
// own state. Sounds, video, the history, the line status and the keypad
// subscribe to its signals (the main screen wires them), so the lifecycle can
// be driven by a fake ActiveCall through sequences of events.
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
    // The call was answered and its timer runs.
    Q_PROPERTY(bool timerRunning READ timerRunning NOTIFY changed)
    Q_PROPERTY(QString callSubtitle READ callSubtitle NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    // What answering waits for before it answers: the microphone opened
    // once, and for video the camera chosen.
    struct Devices {
        std::function<QCoro::Task<>()> primeMicrophone;
        std::function<QCoro::Task<>()> pickCamera;
    };

    // Delay before joining the conference room a call was moved to.
    static constexpr std::chrono::milliseconds RoomJoinDelay{1200};
    // How long the "Handed to" status stays after a transfer.
    static constexpr std::chrono::seconds TransferStatusTime{6};

    CallSession(Scheduler &clock, InCallControls &controls, LogWriter log, MountedCheck mounted, NameLookup nameFor,
                Devices devices, QObject *parent = nullptr);

    ActiveCall *call() const { return m_call; }
    bool hasCall() const { return !m_call.isNull(); }
    CallState callState() const { return m_callState; }
    // A call is up while one is set and its last state is neither ended nor failed.
    bool callUp() const { return hasCall() && m_callState != CallState::Ended && m_callState != CallState::Failed; }
    // Shows a call in a state without its events (screens and benchmarks
    // that only need a call on screen).
    void setCall(ActiveCall *call, CallState state);
    void setCallState(CallState state);

    const QString &remoteName() const { return m_remoteName; }
    const QString &remoteNumber() const { return m_remoteNumber; }
    bool ignored() const { return m_ignored; }
    bool incoming() const { return m_incoming; }
    // The ringing incoming call's offer carries video.
    bool incomingVideo() const { return m_incomingVideo; }
    const std::optional<QDateTime> &callStart() const { return m_callStart; }
    bool timerRunning() const { return m_callStart.has_value(); }
    std::chrono::milliseconds elapsed() const { return m_elapsed; }
    // The line status while a call is shown ("Calling …", "In call", "Handed
    // to …"); empty when the call has nothing to say and the line's own
    // status shows.
    const QString &status() const { return m_status; }

    // The line's call events.
    void handleCallEvent(ActiveCall *call, const CallEvent &event);
    // Shows `status` as the call's line status while the call lasts (the
    // in-call controls' "Transferring…").
    void setStatus(const QString &status);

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
    void statusChanged();

    // An incoming call rings; `caller` is how it is shown.
    void ringingInStarted(const QString &caller);
    // The far end of an outgoing call rings.
    void farEndRinging();
    // Ringing and ringback stop without the call changing (ignored here).
    void silenced();
    // The far end's stream arrived (before the call is up, and again when
    // video is added); our own stream when it carries video.
    void remoteStreamArrived(const std::shared_ptr<MediaStream> &stream);
    void localVideoArrived(const std::shared_ptr<MediaStream> &stream);
    // The call is up.
    void confirmed();
    // An incoming call is being answered with video.
    void answeringWithVideo();
    // The call has ended or failed: everything it held is released. Emitted
    // first thing, before the log line and the record.
    void callOver();
    // The finished call for the history (not emitted when nobody was known).
    void recorded(const CallRecord &record);
    // After a move to a conference room, the room's number to call now.
    void roomJoinDue(const QString &room);

private:
    void callInitiated(ActiveCall *call);
    void callConfirmed();
    void callEnded(const CallEvent &event);
    // A call other than the shown one while that is up.
    void turnAway(ActiveCall *call, const CallEvent &event);
    void recordCall();
    bool mounted() const;
    void write(const QString &line) const;

    Scheduler &m_clock;
    InCallControls &m_controls;
    LogWriter m_log;
    MountedCheck m_mounted;
    NameLookup m_nameFor;
    Devices m_devices;

    QPointer<ActiveCall> m_call;
    CallState m_callState = CallState::None;
    QString m_remoteName;
    QString m_remoteNumber;
    QString m_status;
    bool m_incoming = false;
    bool m_incomingVideo = false;
    std::optional<QDateTime> m_callStart;
    qint64 m_callStartMonotonicMs = 0;
    std::chrono::milliseconds m_elapsed{0};
    Timer m_callTimer;
    Timer m_roomJoin;
    Timer m_transferDone;
    bool m_ignored = false;
    // Calls turned away while another was up: their later events are theirs.
    QList<QPointer<ActiveCall>> m_turnedAway;
};

} // namespace tellwick
