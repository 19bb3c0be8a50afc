/*
 * Runs one call on the application side. SipCall owns the media connection and the local stream,
 * and it turns user actions (answer, hangup, hold, mute, refer) into calls on the CallContext
 * m_line, keyed by m_id and each followed by m_line.pump(). Signals from the SIP side arrive as
 * onAccepted, onRemoteOffer, onAckAnswer and onReofferAnswer, which feed SDP to the peer
 * connection. Most of the work runs in coroutines, and each holds a QPointer to the call and
 * rechecks it and m_ended after every co_await, because the call may end or be destroyed while
 * media work is pending. An outgoing call starts under a local id and takes the core's id once its
 * INVITE exists.
 */
#include "sip/sipcall.h"

#include "core/outsidetext.h"

#include "sip/sipuri.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <optional>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSip)

namespace tellwick {

namespace {

// Any line that starts with "m=video " once trimmed counts, even one with port 0.
bool hasVideoLine(const QString &sdp)
{
    for (const QString &raw : sdp.split(QLatin1Char('\n')))
        if (raw.trimmed().startsWith(QLatin1String("m=video ")))
            return true;
    return false;
}

bool wantsOurVideo(const QString &sdp)
{
    // A video line with a port whose own direction (else the session's,
    // else sendrecv) lets it receive from us.
    QString session;
    // Direction attributes before the first m= line set the session default; later ones belong to
    // the most recent media line.
    struct Line { bool video; int port; QString direction; };
    std::vector<Line> lines;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString l = raw.trimmed();
        if (l.startsWith(QLatin1String("m="))) {
            const QStringList parts = l.mid(2).split(QLatin1Char(' '));
            // The port is read up to any slash, so "9/2" reads as 9, and a port that is not a
            // number reads as 0.
            lines.push_back(Line{parts.value(0) == QLatin1String("video"), parts.value(1).section(QLatin1Char('/'), 0, 0).toInt(), {}});
        } else if (l == QLatin1String("a=sendrecv") || l == QLatin1String("a=sendonly") || l == QLatin1String("a=recvonly")
                   || l == QLatin1String("a=inactive")) {
            (lines.empty() ? session : lines.back().direction) = l.mid(2);
        }
    }
    for (const Line &l : lines) {
        // With a session-level a=sendonly and a video line that has no direction of its own, dir
        // is sendonly and that line does not count.
        const QString dir = !l.direction.isEmpty() ? l.direction : !session.isEmpty() ? session : QStringLiteral("sendrecv");
        if (l.video && l.port != 0 && (dir == QLatin1String("sendrecv") || dir == QLatin1String("recvonly")))
            return true;
    }
    return false;
}

// The same SDP with every media line's direction replaced.
QString withDirection(const QString &sdp, const QString &direction)
{
    QStringList out;
    int media = 0;
    // Only CRLF splits lines here, unlike the LF split in the two functions above.
    for (const QString &line : sdp.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        if (line == QLatin1String("a=sendrecv") || line == QLatin1String("a=sendonly") || line == QLatin1String("a=recvonly")
            || line == QLatin1String("a=inactive"))
            continue;
        // Each section's direction is written just before the next m= line, and the last one is
        // appended after the loop, so it closes every section. An SDP with two m= lines therefore
        // gets exactly two a= lines, and any session-level direction is dropped.
        if (line.startsWith(QLatin1String("m=")) && media++ > 0)
            out << QStringLiteral("a=") + direction;
        out << line;
    }
    if (media > 0)
        out << QStringLiteral("a=") + direction;
    // The result always ends with CRLF.
    return out.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

} // namespace

SipCall::SipCall(CallContext &line, std::uint64_t id, CallDirection direction, QString remoteUri, QString remoteName)
    : m_line(line)
    , m_id(id)
    , m_direction(direction)
    , m_remoteUri(std::move(remoteUri))
    , m_remoteName(outsideText(remoteName))
{
    // An incoming call gets its connection when it is answered: a call that
    // only rings, or is turned away, costs no media pipeline.
    if (m_direction == CallDirection::Outgoing)
        peer();
}

PeerConnection *SipCall::peer()
{
    // The connection is made at most once. If createPeerConnection returns null, m_peer stays
    // empty and a later call tries again.
    if (m_peer)
        return m_peer.get();
    m_peer = m_line.media().createPeerConnection(PeerOptions{m_line.serverOnLoopback()});
    if (m_peer) {
        // The callbacks hold a QPointer rather than this, so one that fires after the call is
        // destroyed does nothing.
        QPointer<SipCall> self(this);
        m_peer->onRemoteStream([self](std::shared_ptr<MediaStream> stream) {
            if (self && !self->m_ended)
                self->report(CallEvent{CallState::Stream, CallOriginator::Remote, std::move(stream), {}});
        });
        // Media that breaks down (a pipeline error, ICE lost for good) ends
        // the call cleanly rather than leaving it up and silent.
        m_peer->onFailure([self](const QString &reason) {
            if (!self || self->m_ended)
                return;
            qCWarning(lcSip).noquote() << "Media failed, ending the call: " + reason;
            self->hangup();
        });
    }
    return m_peer.get();
}

QString SipCall::remoteIdentity() const
{
    // The user part is %-decoded and the peer's to choose: it may carry line
    // breaks, escapes or NUL.
    const std::optional<sip::SipUri> uri = sip::SipUri::parse(m_remoteUri.toStdString());
    // A remote URI that does not parse gives an empty identity.
    return uri ? outsideText(QString::fromStdString(uri->user())) : QString();
}

bool SipCall::remoteHasVideo() const
{
    const QString sdp = QString::fromStdString(m_line.remoteSdp(m_id));
    return !sdp.isEmpty() && hasVideoLine(sdp);
}

bool SipCall::established() const { return m_line.established(m_id); }

void SipCall::report(const CallEvent &event)
{
    // Both Failed and Ended set m_ended, which every coroutine checks after it resumes.
    if (event.state == CallState::Failed || event.state == CallState::Ended)
        m_ended = true;
    m_line.emitEvent(*this, event);
}

QCoro::Task<QString> SipCall::capture(CallOptions options, bool audio)
{
    QPointer<SipCall> self(this);
    MediaConstraints constraints = options.constraints(m_line.preferredCamera());
    constraints.audio = audio;
    const StreamResult result = co_await m_line.media().getUserMedia(constraints);
    // If the call went away during capture, the tracks just opened are stopped and no event is
    // reported.
    if (!self || m_ended) {
        if (result.stream)
            for (const auto &t : result.stream->tracks())
                t->stop();
        co_return QStringLiteral("the call is gone");
    }
    if (!result.ok())
        co_return result.error.isEmpty() ? QStringLiteral("no microphone was opened") : QString(result.error);
    // A second capture adds its tracks to the existing local stream, so all our tracks share one
    // stream.
    if (!m_local)
        m_local = result.stream;
    else
        for (const auto &t : result.stream->tracks())
            m_local->addTrack(t);
    for (const auto &t : result.stream->tracks())
        peer()->addTrack(t, m_local);
    // The screens show our own camera from this event.
    report(CallEvent{CallState::Stream, CallOriginator::Local, m_local, {}});
    co_return QString();
}

QCoro::Task<> SipCall::placeWith(QString target, CallOptions options)
{
    QPointer<SipCall> self(this);
    // An outgoing call always captures audio; the options decide the rest.
    if (const QString missing = co_await capture(options, true); !missing.isEmpty()) {
        if (self && !m_ended) {
            report(CallEvent{CallState::Failed, CallOriginator::Local, nullptr, missing});
            m_line.forget(*this);
        }
        co_return;
    }
    report(CallEvent{CallState::Connecting, CallOriginator::Local, nullptr, {}});
    const SdpResult offer = co_await m_peer->createOffer();
    if (!self || m_ended)
        co_return;
    std::optional<std::uint64_t> id;
    // If hangup() ran while the offer was being made, no INVITE is sent and the failure reads
    // "Canceled".
    if (offer.ok() && !m_hangupWanted)
        id = m_line.invite(target.toStdString(), offer.sdp.toStdString());
    if (!id) {
        stopMedia();
        report(CallEvent{CallState::Failed, CallOriginator::Local, nullptr,
                         m_hangupWanted ? QStringLiteral("Canceled")
                         : offer.ok() ? QStringLiteral("Connection Error") : offer.error});
        m_line.forget(*this);
        co_return;
    }
    // The call now has the core's id.
    const std::uint64_t local = std::exchange(m_id, *id);
    // The local id is swapped for the core's and the line's index is updated, so later lookups by
    // m_id reach the core's call.
    m_line.renumber(*this, local, m_id);
    m_line.pump();
}

QCoro::Task<> SipCall::onAccepted(QString sdp)
{
    // Reported before the answer is applied: the core reports the call
    // confirmed right after this, and the media engine may take a while.
    if (!m_ended)
        report(CallEvent{CallState::Accepted, CallOriginator::Remote, nullptr, {}});
    // With no connection or an empty SDP there is nothing to apply, but Accepted has already been
    // reported.
    if (!m_peer || sdp.isEmpty())
        co_return;
    QPointer<SipCall> self(this);
    const QString error = co_await m_peer->applyAnswer(sdp);
    if (self && !error.isEmpty())
        qCInfo(lcSip) << "could not apply the answer:" << error;
}

QCoro::Task<QString> SipCall::answer(CallOptions options)
{
    QPointer<SipCall> self(this);
    if (m_direction != CallDirection::Incoming || established() || m_ended)
        co_return QStringLiteral("the call cannot be answered in its state");
    if (const QString missing = co_await capture(options, true); !missing.isEmpty()) {
        if (!self || m_ended)
            co_return QStringLiteral("the call is gone");
        refuse(500, "Server Internal Error");
        co_return missing;
    }
    // An INVITE without an offer (RFC 3261 13.2.1) gets ours in the 200; the
    // peer's answer comes in the ACK (onAckAnswer).
    const QString offer = QString::fromStdString(m_line.remoteSdp(m_id));
    // An empty remote SDP means the INVITE carried no offer.
    const bool delayedOffer = offer.isEmpty();
    SdpResult answer;
    if (delayedOffer)
        answer = co_await m_peer->createOffer();
    else
        answer = co_await m_peer->answerOffer(offer);
    // The line itself may have stopped during the offer or answer work, and then nothing can be
    // sent.
    if (!self || m_ended || !m_line.lineStarted())
        co_return QStringLiteral("the call is gone");
    if (!answer.ok()) {
        // The caller gets a final answer rather than ringing on.
        if (delayedOffer)
            refuse(500, "Server Internal Error");
        else
            refuse(488, "Not Acceptable Here");
        co_return answer.error;
    }
    if (!m_line.answer(m_id, answer.sdp.toStdString()))
        co_return QStringLiteral("the call cannot be answered in its state");
    report(CallEvent{CallState::Accepted, CallOriginator::Local, nullptr, {}});
    m_line.pump();
    co_return QString();
}

void SipCall::refuse(int status, const char *reason)
{
    // Media is stopped before the reject is tried, whether or not the core accepts it.
    stopMedia();
    if (m_line.reject(m_id, status, reason))
        m_line.pump();
}

QCoro::Task<> SipCall::onAckAnswer(QString sdp)
{
    QPointer<SipCall> self(this);
    // The error starts as the no-answer message, so an empty ACK body, or having no connection,
    // also ends the call.
    QString error = QStringLiteral("the ACK carries no answer to our offer");
    if (!sdp.isEmpty() && m_peer)
        error = co_await m_peer->applyAnswer(sdp);
    if (!self || m_ended || error.isEmpty())
        co_return;
    qCWarning(lcSip).noquote() << QStringLiteral("Ending the call: %1").arg(error);
    hangup();
}

QCoro::Task<> SipCall::onReofferAnswer(QString sdp)
{
    if (!m_peer)
        co_return;
    QPointer<SipCall> self(this);
    const QString error = co_await m_peer->applyAnswer(sdp);
    if (self && !error.isEmpty())
        qCWarning(lcSip).noquote() << QStringLiteral("Could not apply the answer to our re-offer: %1").arg(error);
}

void SipCall::stopMedia()
{
    if (!m_peer)
        return;
    QString error;
    // The streams are listed before close(), and every track is stopped after it.
    std::vector<std::shared_ptr<MediaStream>> streams = m_peer->localStreams();
    const auto remote = m_peer->remoteStreams();
    streams.insert(streams.end(), remote.begin(), remote.end());
    // m_local is added only when the peer does not already list it, so its tracks are not visited
    // twice.
    if (m_local && std::find(streams.begin(), streams.end(), m_local) == streams.end())
        streams.push_back(m_local);
    // The connection first: closing it stops its pipeline as a whole, so no
    // capture is left waiting on a part of it that has already stopped.
    m_peer->close();
    for (const auto &stream : streams)
        for (const auto &track : stream->tracks())
            track->stop();
}

QCoro::Task<std::optional<StatsResult>> SipCall::statistics()
{
    if (!m_peer || m_ended)
        co_return std::nullopt;
    co_return co_await m_peer->getStats();
}

QString SipCall::hangup()
{
    // Hanging up an ended call does nothing and reports no error.
    if (m_ended)
        return {};
    stopMedia();
    if (!m_line.lineStarted())
        return QStringLiteral("the line is stopped");
    // placeWith reads this flag once its offer is made and stops before sending the INVITE.
    m_hangupWanted = true;
    if (!m_line.hasCall(m_id))
        return {}; // still capturing or making the offer: it stops there
    if (!m_line.hangup(m_id))
        return QStringLiteral("the call cannot be ended in its state");
    m_line.pump();
    return {};
}

QString SipCall::reject(int status, const QString &reason)
{
    if (m_ended)
        return {};
    // Only an incoming call that is not yet established can be turned away.
    if (m_direction != CallDirection::Incoming || established())
        return QStringLiteral("only a ringing incoming call can be turned away");
    if (!m_line.lineStarted())
        return QStringLiteral("the line is stopped");
    stopMedia();
    if (!m_line.reject(m_id, status, reason.toStdString()))
        return QStringLiteral("the call cannot be turned away in its state");
    m_line.pump();
    return {};
}

QString SipCall::reoffer(bool holding)
{
    if (!established())
        return QStringLiteral("the call is not established");
    // Sending is switched at once, while the SIP re-offer follows asynchronously, so reoffer
    // returns before the peer has agreed.
    m_peer->setSending(!holding);
    QPointer<SipCall> self(this);
    // The coroutine runs detached and takes the QPointer by value, so it can finish after reoffer
    // returns and drops its work if the call is gone.
    [](QPointer<SipCall> self, bool holding) -> QCoro::Task<> {
        const SdpResult offer = co_await self->m_peer->createOffer();
        if (!self || self->m_ended || !offer.ok() || !self->m_line.lineStarted())
            co_return;
        // Holding rewrites every media direction to sendonly; resuming restores sendrecv.
        const QString sdp = withDirection(offer.sdp, holding ? QStringLiteral("sendonly") : QStringLiteral("sendrecv"));
        self->m_line.reoffer(self->m_id, sdp.toStdString());
        self->m_line.pump();
    }(self, holding);
    return {};
}

QString SipCall::hold()
{
    // Repeated hold or unhold calls return no error and report nothing.
    if (m_held)
        return {};
    const QString error = reoffer(true);
    if (error.isEmpty()) {
        // The flag and the event change when the re-offer starts, not when the peer answers.
        m_held = true;
        report(CallEvent{CallState::Hold, CallOriginator::Local, nullptr, {}});
    }
    return error;
}

QString SipCall::unhold()
{
    if (!m_held)
        return {};
    const QString error = reoffer(false);
    if (error.isEmpty()) {
        m_held = false;
        report(CallEvent{CallState::Unhold, CallOriginator::Local, nullptr, {}});
    }
    return error;
}

QString SipCall::mute(bool audio, bool video)
{
    if (!m_local)
        return QStringLiteral("nothing is being sent");
    // Tracks are disabled rather than stopped, so unmute can resume them. The event is reported
    // even when no track matched.
    for (const auto &t : m_local->tracks())
        if ((audio && t->kind() == QLatin1String("audio")) || (video && t->kind() == QLatin1String("video")))
            t->setEnabled(false);
    report(CallEvent{CallState::Muted, CallOriginator::Local, nullptr, {}});
    return {};
}

QString SipCall::unmute(bool audio, bool video)
{
    if (!m_local)
        return QStringLiteral("nothing is being sent");
    for (const auto &t : m_local->tracks())
        if ((audio && t->kind() == QLatin1String("audio")) || (video && t->kind() == QLatin1String("video")))
            t->setEnabled(true);
    report(CallEvent{CallState::Unmuted, CallOriginator::Local, nullptr, {}});
    return {};
}

QString SipCall::sendDtmf(QChar tone)
{
    // Tones are compared upper-cased, so 'a' is accepted and sent as 'A'.
    static const QString tones = QStringLiteral("0123456789*#ABCD");
    if (!tones.contains(tone.toUpper()))
        return QStringLiteral("\"%1\" is not a DTMF tone").arg(tone);
    if (!m_peer || !m_peer->insertDtmf(tone.toUpper()))
        return QStringLiteral("no audio is being sent");
    return {};
}

QString SipCall::refer(const QString &target)
{
    if (!established())
        return QStringLiteral("the call is not established yet");
    QString uri = target.trimmed();
    // A bare target becomes an address in our domain: "200" turns into sip:200@ followed by the
    // line's domain.
    if (!uri.startsWith(QLatin1String("sip:"), Qt::CaseInsensitive) && !uri.startsWith(QLatin1String("sips:"), Qt::CaseInsensitive))
        uri = QStringLiteral("sip:") + uri + QLatin1Char('@') + m_line.domain();
    if (!sip::SipUri::parse(uri.toStdString()))
        return QStringLiteral("\"%1\" is not a SIP address").arg(target);
    if (!m_line.refer(m_id, uri.toStdString()))
        return QStringLiteral("the transfer could not be sent");
    m_line.pump();
    return {};
}

// A peer's in-dialog offer: when it asks for our video and we send none, the
// consent hook decides whether the camera starts; then the offer is answered.
QCoro::Task<> SipCall::onRemoteOffer(QString method, QString sdp)
{
    Q_UNUSED(method)
    QPointer<SipCall> self(this);
    // An incoming call that was never answered may have no connection yet.
    peer();
    if (sdp.isEmpty()) {
        // An offerless re-INVITE: we make the offer, the answer comes in the ACK.
        const SdpResult offer = co_await m_peer->createOffer();
        if (!self || m_ended || !m_line.lineStarted())
            co_return;
        if (offer.ok()) {
            m_line.answerOffer(m_id, offer.sdp.toStdString());
        } else {
            qCInfo(lcSip) << "could not make an offer for the peer:" << offer.error;
            m_line.rejectOffer(m_id);
        }
        m_line.pump();
        co_return;
    }
    // The camera is considered only when the offer wants to receive our video and no sender
    // already carries video.
    if (wantsOurVideo(sdp)) {
        QString error;
        bool sendingVideo = false;
        const auto senders = m_peer->senders(&error);
        if (!error.isEmpty())
            qCInfo(lcSip).noquote() << "Could not read senders: " + error;
        else
            for (const auto &t : senders)
                sendingVideo = sendingVideo || t->kind() == QLatin1String("video");
        if (sendingVideo) {
            qCInfo(lcSip).noquote() << "Remote video offer on a call already sending video";
        } else if (co_await askConsent()) {
            if (!self)
                co_return;
            co_await acceptVideoUpgrade();
        }
        if (!self || m_ended)
            co_return;
    }
    // The offer is answered whether or not the camera started, so a refused upgrade still gets an
    // answer.
    const SdpResult answer = co_await m_peer->answerOffer(sdp);
    if (!self || m_ended || !m_line.lineStarted())
        co_return;
    if (!answer.ok()) {
        qCInfo(lcSip) << "could not answer the peer's offer:" << answer.error;
        m_line.rejectOffer(m_id);
        m_line.pump();
        co_return;
    }
    m_line.answerOffer(m_id, answer.sdp.toStdString());
    m_line.pump();
}

QCoro::Task<bool> SipCall::askConsent()
{
    if (!m_line.videoConsentHook()) {
        qCInfo(lcSip).noquote() << "Remote asked for our video; camera left off (no consent)";
        co_return false;
    }
    // Ask suspends the coroutine until the hook's callback runs. The shared done flag makes any
    // later invocation of that callback do nothing, so the coroutine resumes only once.
    struct Ask {
        CallContext::VideoConsentHook hook;
        bool answer = false;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h)
        {
            auto done = std::make_shared<bool>(false);
            hook([this, h, done](bool yes) {
                if (*done)
                    return;
                *done = true;
                answer = yes;
                h.resume();
            });
        }
        bool await_resume() const noexcept { return answer; }
    };
    // (A named awaiter: g++ 12 mishandles braced temporaries in co_await.)
    Ask ask{m_line.videoConsentHook()};
    const bool yes = co_await ask;
    if (!yes)
        qCInfo(lcSip).noquote() << "Remote asked for our video; camera left off (no consent)";
    co_return yes;
}

QCoro::Task<> SipCall::acceptVideoUpgrade()
{
    QPointer<SipCall> self(this);
    // Audio is turned off, so only a camera is opened; the call's existing audio is left as it is.
    MediaConstraints constraints = CallOptions{true}.constraints(m_line.preferredCamera());
    constraints.audio = false;
    const StreamResult result = co_await m_line.media().getUserMedia(constraints);
    if (!self || m_ended)
        co_return;
    if (!result.ok()) {
        qCInfo(lcSip).noquote() << "Could not start the camera for a video upgrade: " + result.error;
        co_return;
    }
    const auto tracks = result.stream->videoTracks();
    if (tracks.empty()) {
        qCInfo(lcSip).noquote() << "Remote wants to upgrade to video but failed to get local video";
        co_return;
    }
    // With no local stream yet, the camera's stream becomes it; otherwise its video tracks join
    // the existing one.
    if (!m_local)
        m_local = result.stream;
    for (const auto &t : tracks) {
        if (m_local != result.stream)
            m_local->addTrack(t);
        m_peer->addTrack(t, m_local);
    }
    report(CallEvent{CallState::Stream, CallOriginator::Local, m_local, {}});
}

} // namespace tellwick
