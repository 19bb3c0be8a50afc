/*
 * Follows the shown call through its events and turns them into state, status text, a timer and
 * signals. handleCallEvent is the single entry point. It first sends calls other than the shown
 * one to turnAway, then advances the call state and dispatches to callInitiated, callConfirmed or
 * callEnded. Those fill in and clear the remote party, the status and the timer. callEnded also
 * emits the history record and schedules two delayed steps on the Scheduler, and each step checks
 * mounted() and callUp() when it fires. doAnswer is a coroutine that re-checks the session and the
 * call after every await.
 */
#include "call/callsession.h"

#include "call/callparty.h"
#include "call/incallcontrols.h"

using namespace std::chrono_literals;

namespace tellwick {

// The clock and the controls are kept by reference, so both must outlive the session. Any of the
// function hooks may be empty: mounted() then reports mounted, and write() logs nothing.
CallSession::CallSession(Scheduler &clock, InCallControls &controls, LogWriter log, MountedCheck mounted,
                         NameLookup nameFor, Devices devices, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_controls(controls)
    , m_log(std::move(log))
    , m_mounted(std::move(mounted))
    , m_nameFor(std::move(nameFor))
    , m_devices(std::move(devices))
{
}

bool CallSession::mounted() const
{
    return !m_mounted || m_mounted();
}

void CallSession::write(const QString &line) const
{
    if (m_log)
        m_log(line);
}

// Emits only on a real change, so clearing an already empty status at the end of a call sends no
// statusChanged.
void CallSession::setStatus(const QString &status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

// Sets only the call and its state; the remote party, the timer and the flags keep their values.
void CallSession::setCall(ActiveCall *call, CallState state)
{
    m_call = call;
    m_callState = state;
    Q_EMIT changed();
}

void CallSession::setCallState(CallState state)
{
    m_callState = state;
    Q_EMIT changed();
}

void CallSession::handleCallEvent(ActiveCall *call, const CallEvent &event)
{
    // Turned-away calls that have since been destroyed leave null pointers in the list; dropping
    // them keeps the list from growing.
    m_turnedAway.removeAll(nullptr);
    // Example: call A is confirmed and call B sends CallInitiation; callUp() is true and B differs
    // from A, so B is turned away. Once A has ended, a new call is taken as the shown one instead.
    if (call && (m_turnedAway.contains(call) || (callUp() && call != m_call))) {
        turnAway(call, event);
        return;
    }
    m_call = call;
    // Only events that move the call forward replace m_callState; mute, hold, refer and stream
    // leave it as it was, so a held call still counts as up.
    switch (event.state) {
    case CallState::Muted:
    case CallState::Unmuted:
    case CallState::Hold:
    case CallState::Unhold:
    case CallState::Refer:
    // A stream arrives before the call is up and again when video is added
    // to it; neither changes how far the call has got.
    case CallState::Stream:
        break;
    default:
        m_callState = event.state;
    }
    Q_EMIT changed();

    // Runs after changed(), so listeners see the new state before the event-specific signals.
    switch (event.state) {
    case CallState::CallInitiation:
        callInitiated(call);
        break;
    case CallState::Stream:
        // A remote stream is always passed on; our own stream only when it has video tracks.
        if (event.stream) {
            if (event.originator == CallOriginator::Remote)
                Q_EMIT remoteStreamArrived(event.stream);
            else if (!event.stream->videoTracks().empty())
                Q_EMIT localVideoArrived(event.stream);
        }
        break;
    case CallState::Progress:
        // Progress on an incoming call is not far-end ringing, so only an outgoing call announces
        // it.
        if (!m_incoming) {
            write(QStringLiteral("Far end ringing"));
            Q_EMIT farEndRinging();
        }
        break;
    case CallState::Confirmed:
        callConfirmed();
        break;
    case CallState::Failed:
    case CallState::Ended:
        callEnded(event);
        break;
    default:
        break;
    }
}

void CallSession::callInitiated(ActiveCall *call)
{
    // With no call object the call is treated as outgoing with an empty identity.
    const CallDirection direction = call ? call->direction() : CallDirection::Outgoing;
    write(QStringLiteral("CALL 5/5 call object created (") + callDirectionText(direction) + u')');
    const QString identity = call ? call->remoteIdentity() : QString();
    // An empty identity leaves the display empty and skips the lookup; a whitespace-only or
    // "anonymous" identity still becomes "Withheld number".
    const QString display = identity.isEmpty() ? QString() : callparty::displayFor(identity, m_nameFor);
    m_remoteNumber = identity.trimmed();
    m_remoteName = display;
    // Each new call starts un-ignored, with the video flag worked out again and set only for
    // incoming calls.
    m_ignored = false;
    m_incoming = direction == CallDirection::Incoming;
    m_incomingVideo = m_incoming && call && call->remoteHasVideo();
    Q_EMIT changed();
    // Incoming: the status, e.g. "Incoming video call from Ann", is also logged and starts the
    // ringing. Outgoing: "Calling Ann…" is shown but not logged.
    if (m_incoming) {
        const QString status = incomingKind() + QStringLiteral(" from ") + display;
        setStatus(status);
        write(status);
        Q_EMIT ringingInStarted(display);
    } else {
        setStatus(QStringLiteral("Calling ") + display + QStringLiteral("…"));
    }
}

void CallSession::turnAway(ActiveCall *call, const CallEvent &event)
{
    // Acts once per call, on its CallInitiation; every later event of a turned-away call ends
    // here, because handleCallEvent returns after this.
    if (event.state != CallState::CallInitiation || m_turnedAway.contains(call))
        return;
    m_turnedAway << call;
    // An outgoing call is hung up and leaves no history record.
    if (call->direction() == CallDirection::Outgoing) {
        // Not placed from this screen while a call is up; it goes at once.
        call->hangup();
        return;
    }
    const QString identity = call->remoteIdentity();
    const QString display = identity.isEmpty() ? QString() : callparty::displayFor(identity, m_nameFor);
    // An empty error string means the busy reply was sent.
    const QString error = call->reject(486, QStringLiteral("Busy Here"));
    if (error.isEmpty())
        write(QStringLiteral("Busy - turned away a call from ") + display);
    else
        write(QStringLiteral("Could not turn away the call from ") + display + QStringLiteral(": ") + error);
    // Example: identity "  " trims to empty, but displayFor makes it "Withheld number", so a
    // record is kept with an empty number.
    if (identity.trimmed().isEmpty() && display.isEmpty())
        return;
    // Kept as a missed incoming call: unanswered and zero seconds long.
    CallRecord record;
    record.number = identity.trimmed();
    record.name = display;
    record.incoming = true;
    record.answered = false;
    record.seconds = 0;
    record.setAtEpochMicros(m_clock.nowUs());
    Q_EMIT recorded(record);
}

// startTimer sets the call start, and recordCall later reads that as "answered".
void CallSession::callConfirmed()
{
    write(QStringLiteral("Call answered"));
    setStatus(QStringLiteral("In call"));
    startTimer();
    Q_EMIT confirmed();
}

void CallSession::callEnded(const CallEvent &event)
{
    // 1. Sounds, statistics, the device mute, the call's flags and surfaces.
    Q_EMIT callOver();
    // 2. One line saying how it ended.
    const std::optional<QString> transfer = m_controls.transferTarget();
    if (transfer)
        write(QStringLiteral("Handed to ") + *transfer + QStringLiteral(" - the caller is with them now, this phone is free"));
    else if (event.state == CallState::Failed)
        write(QStringLiteral("Call failed") + (event.cause.isEmpty() ? QString() : QStringLiteral(": ") + event.cause));
    else
        write(QStringLiteral("Call ended"));
    // 3.
    recordCall();
    // 4. A move to a conference room joins it once this call has ended.
    const std::optional<QString> room = m_controls.takePendingRoom();
    if (room && event.state == CallState::Ended) {
        // The room is copied into the callback. If the session is gone or another call is up 1200
        // ms later, nothing is joined.
        m_roomJoin = m_clock.singleShot(RoomJoinDelay, this, [this, room = *room] {
            if (!mounted() || callUp())
                return;
            write(QStringLiteral("Joining conference room ") + room);
            Q_EMIT roomJoinDue(room);
        });
    }
    // 5. The "Handed to" status gives way after a while.
    if (transfer) {
        // Does nothing if a new call is up by then, so that call's status is left alone.
        m_transferDone = m_clock.singleShot(TransferStatusTime, this, [this] {
            if (!mounted() || callUp())
                return;
            m_controls.setTransferTarget(std::nullopt);
            setStatus(QString());
        });
    }
    // 6. Reset: the line's own status shows again, unless a transfer is
    // still being reported.
    m_call = nullptr;
    // Runs after recordCall, which still needs the remote name, number and direction.
    m_ignored = false;
    m_incoming = false;
    m_incomingVideo = false;
    m_controls.setRoomCall(std::nullopt);
    m_remoteName.clear();
    m_remoteNumber.clear();
    // Example: transfer to "Bob" leaves "Handed to Bob" until the delayed step clears it;
    // otherwise the status is emptied so the line's own status shows.
    setStatus(transfer ? QStringLiteral("Handed to ") + *transfer : QString());
    // 8.
    stopTimer();
    Q_EMIT changed();
}

QCoro::Task<> CallSession::doAnswer(bool video)
{
    // Both pointers become null if their object is destroyed during an await; they are checked
    // after each suspension.
    QPointer<CallSession> self(this);
    QPointer<ActiveCall> call(m_call);
    if (!call) {
        write(QStringLiteral("Answer pressed with no active call"));
        co_return;
    }
    // The microphone is primed first, then for video the camera is picked, and answeringWithVideo
    // is emitted before the answer is sent.
    if (m_devices.primeMicrophone) {
        co_await m_devices.primeMicrophone();
        if (!self || !mounted() || !call)
            co_return;
    }
    if (video) {
        if (m_devices.pickCamera) {
            co_await m_devices.pickCamera();
            if (!self || !mounted() || !call)
                co_return;
        }
        Q_EMIT answeringWithVideo();
    }
    CallOptions options;
    options.video = video;
    const QString error = co_await call->answer(options);
    // Only the session is re-checked here; the call's own answer has already returned its result.
    if (!self)
        co_return;
    if (!error.isEmpty())
        write(QStringLiteral("Answer FAILED: ") + error);
    else
        write(video ? QStringLiteral("Answer sent with video") : QStringLiteral("Answer sent"));
}

// Only this device stops ringing: the call is not rejected, and the subtitle reads "Ignored" while
// it still rings.
void CallSession::ignore()
{
    m_ignored = true;
    Q_EMIT silenced();
    Q_EMIT changed();
    write(QStringLiteral("Call ignored on this device - still ringing elsewhere"));
}

void CallSession::hangup()
{
    if (!m_call) {
        write(QStringLiteral("Hang up pressed with no active call"));
        return;
    }
    const QString error = m_call->hangup();
    if (error.isEmpty())
        write(QStringLiteral("Hang up sent"));
    else
        write(QStringLiteral("Hang up FAILED: ") + error);
}

// An empty key is reported as having no active call. Only the first character is sent, while the
// log shows the whole string.
void CallSession::sendDtmf(const QString &key)
{
    if (!m_call || key.isEmpty()) {
        write(QStringLiteral("Keypad ") + key + QStringLiteral(" pressed with no active call"));
        return;
    }
    const QString error = m_call->sendDtmf(key.at(0));
    if (error.isEmpty())
        write(QStringLiteral("DTMF ") + key);
    else
        write(QStringLiteral("Could not send ") + key + QStringLiteral(": ") + error);
}

void CallSession::startTimer()
{
    // The wall-clock start marks the call as answered; the monotonic start is used to measure
    // duration.
    m_callStart = m_clock.now();
    // The duration is measured on the monotonic clock: setting the system's
    // time during a call does not change how long it lasted.
    m_callStartMonotonicMs = m_clock.monotonicMs();
    m_elapsed = 0ms;
    // Cancels any earlier tick so a restart never runs two timers.
    m_callTimer.cancel();
    m_callTimer = m_clock.every(1s, this, [this] {
        if (!m_callStart)
            return;
        // Each tick works the time out again from the start instead of adding 1 s, so a late tick
        // does not drift.
        m_elapsed = std::chrono::milliseconds(m_clock.monotonicMs() - m_callStartMonotonicMs);
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

// Clearing the start also makes the call count as unanswered in any later record.
void CallSession::stopTimer()
{
    m_callTimer.cancel();
    m_callStart.reset();
    m_elapsed = 0ms;
    Q_EMIT changed();
}

void CallSession::recordCall()
{
    if (m_remoteName.isEmpty() && m_remoteNumber.isEmpty())
        return;
    CallRecord record;
    record.number = m_remoteNumber;
    record.name = m_remoteName;
    record.incoming = m_incoming;
    record.answered = m_callStart.has_value();
    // Truncated to whole seconds: 65,900 ms is recorded as 65.
    record.seconds = std::chrono::duration_cast<std::chrono::seconds>(m_elapsed).count();
    record.setAtEpochMicros(m_clock.nowUs());
    Q_EMIT recorded(record);
}

bool CallSession::ringingIn() const
{
    // A Progress state still counts as ringing; only Confirmed, Ended or Failed stop it.
    return hasCall() && m_incoming && m_callState != CallState::Ended && m_callState != CallState::Failed
        && m_callState != CallState::Confirmed;
}

QString CallSession::timerText() const
{
    const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(m_elapsed).count();
    // Example: 3725 s is 62 minutes and 5 seconds, shown as "02:05" because the hours are dropped.
    return QStringLiteral("%1:%2").arg((total / 60) % 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString CallSession::incomingKind() const
{
    return m_incomingVideo ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call");
}

QString CallSession::callSubtitle() const
{
    // Checked in order: ringing, then a running timer (e.g. "On hold · 01:05"), then Ringing…,
    // Calling… for none or outgoing, and Connecting… for an incoming call that has stopped ringing
    // but has no running timer.
    if (ringingIn())
        return m_ignored ? QStringLiteral("Ignored") : incomingKind();
    if (m_callStart)
        return m_controls.held() ? QStringLiteral("On hold · ") + timerText() : timerText();
    if (m_callState == CallState::Progress)
        return QStringLiteral("Ringing…");
    if (!hasCall() || !m_incoming)
        return QStringLiteral("Calling…");
    return QStringLiteral("Connecting…");
}

// Stops the tick and both delayed end-of-call steps.
void CallSession::cancelTimers()
{
    m_callTimer.cancel();
    m_roomJoin.cancel();
    m_transferDone.cancel();
}

} // namespace tellwick
