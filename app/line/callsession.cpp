/*
 * Tracks the single call shown on screen from the line's call events and drives the rest of the
 * main screen state from them. handleCallEvent stores the call and, for state-changing events, its
 * new state, then dispatches to callInitiated, callConfirmed or callOver. Those fill in the other
 * party, start and stop tones, the timer and statistics, and at the end write the history record
 * and reset the call flags. Answer, ignore, hang up and DTMF act on the current call through the
 * root, and the shown texts derive from the stored flags and the elapsed time.
 */
#include "line/callsession.h"

#include "line/callparty.h"
#include "line/camerachoice.h"
#include "line/calltones.h"
#include "line/callvideo.h"
#include "line/dialling.h"
#include "line/incallcontrols.h"
#include "line/lineconnection.h"
#include "push/alerts.h"
#include "shell/activitylog.h"
#include "shell/callhistory.h"
#include "shell/dialerpagestate.h"
#include "shell/phonebook.h"
#include "ui/navigation.h"

using namespace std::chrono_literals;

namespace tellwick {

namespace {

// Delay before joining the conference room a call was moved to.
constexpr auto RoomJoinDelay = 1200ms;
// How long the "Handed to" status stays after a transfer.
constexpr auto TransferStatusTime = 6s;

} // namespace

CallSession::CallSession(DialerPageState *root, QObject *parent) : QObject(parent), m_root(root)
{
}

// Replaces call and state directly, with none of the tones, status, log or history work that
// handleCallEvent does.
void CallSession::setCall(QObject *call, CallState state)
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

void CallSession::handleCallEvent(SipCall *call, const CallEvent &event)
{
    // The event's call always becomes the shown call, even for events that leave the state alone.
    m_call = call;
    switch (event.state) {
    // Mute, hold and refer happen within a call that is already up, so they leave m_callState as
    // it was; callUp, ringingIn and callSubtitle all read that state.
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
    // Everything below needs the root's tones, log, video and line, so without a root only call
    // and state are followed.
    if (!m_root)
        return;

    switch (event.state) {
    case CallState::CallInitiation:
        callInitiated(call);
        break;
    case CallState::Stream:
        // A remote stream means the far end's media is flowing, so ringback stops; a local stream
        // is shown only when it carries video, so an audio-only local stream leaves the local view
        // alone.
        if (event.stream) {
            if (event.originator == CallOriginator::Remote) {
                m_root->tones()->stopRingback();
                m_root->video()->showRemote(event.stream);
            } else if (!event.stream->videoTracks().empty()) {
                m_root->video()->showLocal(event.stream);
            }
        }
        break;
    case CallState::Progress:
        // Progress on an incoming call does nothing here because its ringtone already started at
        // initiation.
        if (!m_incoming) {
            m_root->log()->write(QStringLiteral("Far end ringing"));
            m_root->tones()->startRingback();
        }
        break;
    case CallState::Confirmed:
        callConfirmed();
        break;
    case CallState::Failed:
    case CallState::Ended:
        callOver(event);
        break;
    default:
        break;
    }
}

void CallSession::callInitiated(SipCall *call)
{
    // A null call is treated as an outgoing call with no identity.
    const CallDirection direction = call ? call->direction() : CallDirection::Outgoing;
    m_root->log()->write(QStringLiteral("CALL 5/5 call object created (") + callDirectionText(direction) + u')');
    const QString identity = call ? call->remoteIdentity() : QString();
    // An empty identity leaves the display empty; a non-empty one goes through displayFor, so
    // "anonymous" becomes "Withheld number" and a known number becomes the contact's name.
    const QString display = identity.isEmpty() ? QString() : callparty::displayFor(identity, m_root->phoneBook()->contacts());
    // The trimmed raw identity is kept alongside the display name; recordCall needs at least one
    // of them to be non-empty.
    m_remoteNumber = identity.trimmed();
    m_remoteName = display;
    m_ignored = false;
    m_incoming = direction == CallDirection::Incoming;
    m_incomingVideo = m_incoming && call && call->remoteHasVideo();
    Q_EMIT changed();
    if (m_incoming) {
        // E.g. "Incoming video call from " followed by the display name, used for both the line
        // status and the log.
        const QString status = incomingKind() + QStringLiteral(" from ") + display;
        m_root->line()->setStatus(status);
        m_root->log()->write(status);
        m_root->tones()->startRinging();
        alerts::showIncomingCallAlert(display, m_root->tones()->ringtone());
    } else {
        m_root->line()->setStatus(QStringLiteral("Calling ") + display + QStringLiteral("…"));
    }
}

// Both ringtone and ringback are stopped since the call may be incoming or outgoing; startTimer
// sets m_callStart, which switches the subtitle to the timer and later marks the history record as
// answered.
void CallSession::callConfirmed()
{
    m_root->tones()->stopRinging();
    m_root->tones()->stopRingback();
    m_root->log()->write(QStringLiteral("Call answered"));
    m_root->line()->setStatus(QStringLiteral("In call"));
    startTimer();
    m_root->controls()->releaseDeviceMute(QStringLiteral("at call start"));
    m_root->video()->startStatistics();
}

void CallSession::callOver(const CallEvent &event)
{
    // Reached only after handleCallEvent has checked m_root. The order matters: recordCall must
    // run before step 6 clears the name, number, direction and start time it reads, and the
    // transfer target is copied first so the log line and the final status can both name it.
    DialerPageState &root = *m_root;
    InCallControls &controls = *root.controls();
    // 1. Sounds, statistics and the device mute.
    root.tones()->stopRinging();
    root.tones()->stopRingback();
    root.video()->stopStatistics();
    controls.releaseDeviceMute(QStringLiteral("at call end"));
    // 2. One line saying how it ended.
    const std::optional<QString> transfer = controls.transferTarget();
    if (transfer)
        root.log()->write(QStringLiteral("Handed to ") + *transfer
                          + QStringLiteral(" - the caller is with them now, this phone is free"));
    else if (event.state == CallState::Failed)
        root.log()->write(QStringLiteral("Call failed") + (event.cause.isEmpty() ? QString() : QStringLiteral(": ") + event.cause));
    else
        root.log()->write(QStringLiteral("Call ended"));
    // 3.
    recordCall();
    // 4. A move to a conference room joins it once this call has ended.
    const std::optional<QString> room = controls.takePendingRoom();
    // The delayed lambdas guard the root with a QPointer and do nothing if it is gone, unmounted,
    // or another call is already up when they fire.
    QPointer<DialerPageState> self(m_root);
    // The pending room is taken, and so cleared, on every end, but joined only after a normal end;
    // a failed call drops the move.
    if (room && event.state == CallState::Ended) {
        // Joins by putting the room on the keypad and placing a voice call, 1200 ms after the end
        // event.
        m_roomJoin = root.scheduler().singleShot(RoomJoinDelay, this, [this, self, room = *room] {
            if (!self || !self->mounted() || callUp())
                return;
            self->log()->write(QStringLiteral("Joining conference room ") + room);
            self->dialling()->number()->setText(room);
            self->dialling()->placeCall(false);
        });
    }
    // 5. The "Handed to" status gives way after a while.
    if (transfer) {
        // After six seconds with no new call up, the transfer target is cleared and the status
        // falls back to the idle text.
        m_transferDone = root.scheduler().singleShot(TransferStatusTime, this, [this, self] {
            if (!self || !self->mounted() || callUp())
                return;
            self->controls()->setTransferTarget(std::nullopt);
            self->line()->setStatus(idleStatus());
        });
    }
    // 6. Reset.
    m_call = nullptr;
    controls.resetCallFlags();
    root.video()->resetCallFlags();
    root.navigation()->setInCallKeypad(false);
    m_ignored = false;
    m_incoming = false;
    m_incomingVideo = false;
    controls.setRoomCall(std::nullopt);
    m_remoteName.clear();
    m_remoteNumber.clear();
    // With a transfer the status keeps naming the target until the timer above replaces it.
    root.line()->setStatus(transfer ? QStringLiteral("Handed to ") + *transfer : idleStatus());
    // 7-8.
    root.video()->clearSurfaces();
    stopTimer();
    Q_EMIT changed();
}

QString CallSession::idleStatus() const
{
    return m_root->line()->registered() ? QStringLiteral("Registered") : QStringLiteral("Not connected");
}

QCoro::Task<> CallSession::doAnswer(bool video)
{
    if (!m_root)
        co_return;
    // Each co_await can outlast the root or the call, so both are held as QPointers and rechecked
    // after every suspension; the coroutine stops quietly if either is gone or the page is
    // unmounted.
    QPointer<DialerPageState> root(m_root);
    QPointer<SipCall> call(qobject_cast<SipCall *>(m_call.data()));
    if (!call) {
        m_root->log()->write(QStringLiteral("Answer pressed with no active call"));
        co_return;
    }
    co_await m_root->dialling()->primeMicrophone();
    if (!root || !root->mounted() || !call)
        co_return;
    if (video) {
        // For video, the preferred camera is set and video switched on before the answer goes out
        // with video in its options.
        co_await pickDesktopCamera(*root);
        if (!root || !root->mounted() || !call)
            co_return;
        root->video()->setVideo(true);
    }
    CallOptions options;
    options.video = video;
    const QString error = co_await call->answer(options);
    // After the answer only the root is rechecked; an empty error string means the answer was
    // sent.
    if (!root)
        co_return;
    if (!error.isEmpty())
        root->log()->write(QStringLiteral("Answer FAILED: ") + error);
    else
        root->log()->write(video ? QStringLiteral("Answer sent with video") : QStringLiteral("Answer sent"));
}

// Silences only this device: the call stays set and is not rejected, so ringingIn stays true and
// callSubtitle shows "Ignored" until an end event arrives.
void CallSession::ignore()
{
    if (!m_root)
        return;
    m_root->tones()->stopRinging();
    m_root->tones()->stopRingback();
    alerts::clearIncomingCallAlert();
    m_ignored = true;
    Q_EMIT changed();
    m_root->log()->write(QStringLiteral("Call ignored on this device - still ringing elsewhere"));
}

void CallSession::hangup()
{
    if (!m_root)
        return;
    auto *call = qobject_cast<SipCall *>(m_call.data());
    if (!call) {
        m_root->log()->write(QStringLiteral("Hang up pressed with no active call"));
        return;
    }
    // An empty error string means the hang-up request was sent.
    const QString error = call->hangup();
    if (error.isEmpty())
        m_root->log()->write(QStringLiteral("Hang up sent"));
    else
        m_root->log()->write(QStringLiteral("Hang up FAILED: ") + error);
}

void CallSession::sendDtmf(const QString &key)
{
    if (!m_root)
        return;
    auto *call = qobject_cast<SipCall *>(m_call.data());
    // An empty key is logged with the same no-call message.
    if (!call || key.isEmpty()) {
        m_root->log()->write(QStringLiteral("Keypad ") + key + QStringLiteral(" pressed with no active call"));
        return;
    }
    // Only the first character is sent, so "12" sends just "1".
    const QString error = call->sendDtmf(key.at(0));
    if (error.isEmpty())
        m_root->log()->write(QStringLiteral("DTMF ") + key);
    else
        m_root->log()->write(QStringLiteral("Could not send ") + key + QStringLiteral(": ") + error);
}

void CallSession::startTimer()
{
    if (!m_root)
        return;
    Scheduler &clock = m_root->scheduler();
    // The presence of m_callStart is what marks the call as answered in recordCall and switches
    // callSubtitle to the timer.
    m_callStart = clock.now();
    m_elapsed = 0ms;
    // The previous timer is cancelled first so only one ticks at a time.
    m_callTimer.cancel();
    m_callTimer = clock.every(1s, this, [this] {
        if (!m_root || !m_callStart)
            return;
        // Elapsed time is recomputed from the start on each tick rather than counted up, so a late
        // tick does not drift; a tick 61.4 s after the start gives 61400 ms, shown as "01:01".
        m_elapsed = std::chrono::milliseconds(m_callStart->msecsTo(m_root->scheduler().now()));
        Q_EMIT changed();
    });
    Q_EMIT changed();
}

void CallSession::stopTimer()
{
    m_callTimer.cancel();
    m_callStart.reset();
    m_elapsed = 0ms;
    Q_EMIT changed();
}

void CallSession::recordCall()
{
    // Nothing is recorded when the initiation event carried no identity, since then both name and
    // number are empty.
    if (!m_root || (m_remoteName.isEmpty() && m_remoteNumber.isEmpty()))
        return;
    CallRecord record;
    record.number = m_remoteNumber;
    record.name = m_remoteName;
    record.incoming = m_incoming;
    // Answered means a Confirmed event started the timer; seconds are truncated, so 59.9 s is
    // stored as 59.
    record.answered = m_callStart.has_value();
    record.seconds = std::chrono::duration_cast<std::chrono::seconds>(m_elapsed).count();
    record.setAtEpochMicros(m_root->scheduler().nowUs());
    m_root->history()->addRecord(record);
}

bool CallSession::ringingIn() const
{
    // Confirmed ends ringing as well; Progress and other in-between states leave it true.
    return hasCall() && m_incoming && m_callState != CallState::Ended && m_callState != CallState::Failed
        && m_callState != CallState::Confirmed;
}

QString CallSession::timerText() const
{
    const qint64 total = std::chrono::duration_cast<std::chrono::seconds>(m_elapsed).count();
    // Hours are dropped: 3725 s is 62 minutes and 5 seconds, and 62 % 60 gives "02:05".
    return QStringLiteral("%1:%2").arg((total / 60) % 60, 2, 10, QLatin1Char('0')).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString CallSession::incomingKind() const
{
    return m_incomingVideo ? QStringLiteral("Incoming video call") : QStringLiteral("Incoming voice call");
}

QString CallSession::callSubtitle() const
{
    // Checked in order: a ringing incoming call, then a running timer, then the far end ringing,
    // then no call or an outgoing one, and otherwise an incoming call still connecting.
    if (ringingIn())
        return m_ignored ? QStringLiteral("Ignored") : incomingKind();
    if (m_callStart) {
        // Without a root the call is taken as not held.
        const bool held = m_root && m_root->controls()->held();
        return held ? QStringLiteral("On hold · ") + timerText() : timerText();
    }
    if (m_callState == CallState::Progress)
        return QStringLiteral("Ringing…");
    if (!hasCall() || !m_incoming)
        return QStringLiteral("Calling…");
    return QStringLiteral("Connecting…");
}

void CallSession::cancelTimers()
{
    // Also cancels both delayed actions from callOver, so neither the room join nor the status
    // reset fires afterwards.
    m_callTimer.cancel();
    m_roomJoin.cancel();
    m_transferDone.cancel();
}

} // namespace tellwick
