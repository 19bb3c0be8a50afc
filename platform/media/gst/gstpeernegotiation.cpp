#include "media/gst/gstpeerconnection.h"

#include "media/gst/gstcallbacks.h"
#include "media/gst/sdptext.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QLoggingCategory>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

// Offers and answers: each operation takes the connection's turn, then runs
// webrtcbin's steps one after another, waiting on each one's promise, and
// hands out its description once ICE gathering is complete.
namespace tellwick::gst {

namespace {

// The gathering limit follows GStreamer's own clock, the wall clock, so it
// is a plain Qt timer rather than a Scheduler one.
constexpr int gatheringLimitMs = 3000;

} // namespace

std::shared_ptr<Step> GstPeerConnection::promiseStep(const char *signal, const QString &field, const QString &sdpText, int type)
{
    auto step = m_waits.newStep();
    GstPromise *promise = newPromise(m_taps, step, field);
    if (sdpText.isNull()) {
        // create-offer, create-answer (no options) and get-stats (all pads)
        g_signal_emit_by_name(m_webrtc, signal, nullptr, promise);
    } else {
        GstSDPMessage *message = nullptr;
        if (gst_sdp_message_new_from_text(sdpText.toUtf8().constData(), &message) != GST_SDP_OK || !message) {
            if (message)
                gst_sdp_message_free(message);
            gst_promise_unref(promise); // never emitted: its data goes with it
            auto failed = m_waits.newStep();
            failed->settle(QStringLiteral("the session description cannot be parsed"));
            return failed;
        }
        GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
        g_signal_emit_by_name(m_webrtc, signal, desc, promise);
        gst_webrtc_session_description_free(desc);
    }
    gst_promise_unref(promise);
    return step;
}

std::shared_ptr<Step> GstPeerConnection::gatheringDone()
{
    auto step = m_waits.newStep();
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        step->settle({});
        return step;
    }
    m_gatherWaits.push_back(step);
    // What was gathered by then will do.
    QTimer::singleShot(gatheringLimitMs, &m_receiver, [step] {
        if (!step->done)
            qCInfo(lcMedia) << "ICE gathering still running after" << gatheringLimitMs << "ms; using the candidates so far";
        step->settle({});
    });
    return step;
}

QString GstPeerConnection::localDescription() const
{
    GstWebRTCSessionDescription *desc = nullptr;
    g_object_get(m_webrtc, "local-description", &desc, nullptr);
    if (!desc)
        return {};
    gchar *text = gst_sdp_message_as_text(desc->sdp);
    QString out = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(desc);
    return out;
}

QString GstPeerConnection::signalingState() const
{
    GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_STABLE;
    g_object_get(m_webrtc, "signaling-state", &state, nullptr);
    switch (state) {
    case GST_WEBRTC_SIGNALING_STATE_STABLE: return QStringLiteral("stable");
    case GST_WEBRTC_SIGNALING_STATE_CLOSED: return QStringLiteral("closed");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_OFFER: return QStringLiteral("have-local-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_OFFER: return QStringLiteral("have-remote-offer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_LOCAL_PRANSWER: return QStringLiteral("have-local-pranswer");
    case GST_WEBRTC_SIGNALING_STATE_HAVE_REMOTE_PRANSWER: return QStringLiteral("have-remote-pranswer");
    }
    return QStringLiteral("unknown");
}

QCoro::Task<SdpResult> GstPeerConnection::createOffer()
{
    if (!m_unusable.isEmpty())
        co_return SdpResult{{}, m_unusable};
    if (m_closed)
        co_return SdpResult{{}, closedText};
    auto alive = m_alive;
    const bool mine = co_await m_waits.takeTurn();
    if (!*alive || !mine || m_closed)
        co_return SdpResult{{}, closedText};
    Waits::Turn turn(m_waits);

    ensureAudioTransceiver();
    const auto offerStep = promiseStep("create-offer", QStringLiteral("offer"), QString(), 0);
    const auto offer = co_await wait(offerStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!offer->error.isEmpty())
        co_return SdpResult{{}, QStringLiteral("could not make an offer: ") + offer->error};

    // The telephone events (RFC 4733) at Opus's rate and the narrowband one
    // while no codec is settled; once one is, a re-offer keeps that codec
    // (webrtcbin offers what the sender's caps carry) and its events.
    QString local;
    if (m_sendCodec) {
        const int rate = m_eventsRate;
        const int events = m_tones.payload() >= 0 ? m_tones.payload() : rate == 48000 ? 101 : 126;
        local = sdp::withTelephoneEvent(offer->text, events, rate);
    } else {
        local = sdp::withTelephoneEvent(sdp::withTelephoneEvent(offer->text, 101, 48000), 126, 8000);
    }
    const auto setStep = promiseStep("set-local-description", {}, local, GST_WEBRTC_SDP_TYPE_OFFER);
    const auto set = co_await wait(setStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!set->error.isEmpty())
        co_return SdpResult{{}, QStringLiteral("could not use our offer: ") + set->error};

    const auto gathered = gatheringDone();
    co_await wait(gathered);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    co_return SdpResult{sdp::withDefaultCandidates(localDescription()), {}};
}

QCoro::Task<SdpResult> GstPeerConnection::answerOffer(QString remoteOffer)
{
    if (!m_unusable.isEmpty())
        co_return SdpResult{{}, m_unusable};
    if (m_closed)
        co_return SdpResult{{}, closedText};
    if (const QString problem = sdp::check(remoteOffer); !problem.isEmpty())
        co_return SdpResult{{}, QStringLiteral("the peer's offer is not usable: ") + problem};
    auto alive = m_alive;
    const bool mine = co_await m_waits.takeTurn();
    if (!*alive || !mine || m_closed)
        co_return SdpResult{{}, closedText};
    Waits::Turn turn(m_waits);
    if (const QString state = signalingState(); state != QLatin1String("stable"))
        co_return SdpResult{{}, QStringLiteral("cannot take an offer now (signalling state %1)").arg(state)};

    const auto lines = sdp::mediaLines(remoteOffer);
    const QStringList offered = sdp::directions(remoteOffer);
    // The first codec of the offer's that we speak, with the offer's payload
    // numbers; a call keeps the codec it has while the peer still offers it.
    const std::optional<AudioChoice> audio = chooseAudio(remoteOffer, m_sendCodec);
    if (hasAudio(remoteOffer) && !audio)
        co_return SdpResult{{}, noCommonCodecText};
    // The sender as it is: an offer that webrtcbin refuses leaves it so, and
    // the call goes on in the codec it had.
    const AudioCodec *const sentCodec = m_sendCodec;
    const int sentPayload = m_audioPayload;
    const int sentEventsPayload = m_tones.payload();
    const int sentEventsRate = m_eventsRate;
    const auto refused = [&](const QString &why) {
        if (sentCodec && (sentCodec != m_sendCodec || sentPayload != m_audioPayload))
            useAudioCodec(*sentCodec, sentPayload, sentEventsPayload, sentEventsRate);
        return SdpResult{{}, why};
    };
    if (audio)
        useAudioCodec(*audio->codec, audio->payload, audio->eventsPayload, audio->eventsRate);
    adoptRemoteVideoPayload(remoteOffer);

    // webrtcbin keeps every transceiver sendrecv; the directions are ours to
    // write into what SIP sees.
    const auto remoteStep = promiseStep("set-remote-description", {}, sdp::withDirection(remoteOffer, QStringLiteral("sendrecv")),
                                        GST_WEBRTC_SDP_TYPE_OFFER);
    const auto applied = co_await wait(remoteStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!applied->error.isEmpty())
        co_return refused(QStringLiteral("could not apply the peer's offer: ") + applied->error);

    const auto answerStep = promiseStep("create-answer", QStringLiteral("answer"), QString(), 0);
    const auto answer = co_await wait(answerStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!answer->error.isEmpty())
        co_return refused(QStringLiteral("could not make an answer: ") + answer->error);

    // webrtcbin answers one codec per line: the telephone events go back in.
    const QString local = sdp::withTelephoneEvent(answer->text, remoteOffer, audio ? audio->eventsRate : 48000);
    const auto setStep = promiseStep("set-local-description", {}, local, GST_WEBRTC_SDP_TYPE_ANSWER);
    const auto set = co_await wait(setStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!set->error.isEmpty())
        co_return refused(QStringLiteral("could not use our answer: ") + set->error);

    const auto gathered = gatheringDone();
    co_await wait(gathered);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};

    QString out = localDescription();
    m_remoteHolding = false;
    for (int i = 0; i < int(lines.size()) && i < offered.size(); ++i) {
        QString direction = sdp::answerDirection(offered[i]);
        if (lines[size_t(i)].kind == QLatin1String("video") && !m_videoSinkPad)
            direction = QStringLiteral("inactive"); // we receive video only when we send it
        if (lines[size_t(i)].kind == QLatin1String("audio")
            && (offered[i] == QLatin1String("sendonly") || offered[i] == QLatin1String("inactive")))
            m_remoteHolding = true;
        if (direction != QLatin1String("sendrecv"))
            out = sdp::withDirectionAt(out, i, direction);
    }
    applyValves();
    co_return SdpResult{sdp::withDefaultCandidates(out), {}};
}

QCoro::Task<QString> GstPeerConnection::applyAnswer(QString remoteAnswer)
{
    if (!m_unusable.isEmpty())
        co_return QString(m_unusable); // a copy: QCoro moves from a non-const lvalue
    if (m_closed)
        co_return closedText;
    if (const QString problem = sdp::check(remoteAnswer); !problem.isEmpty())
        co_return QStringLiteral("the peer's answer is not usable: ") + problem;
    auto alive = m_alive;
    const bool mine = co_await m_waits.takeTurn();
    if (!*alive || !mine || m_closed)
        co_return closedText;
    Waits::Turn turn(m_waits);
    const QString state = signalingState();
    if (state == QLatin1String("stable") && remoteAnswer == m_lastAnswer)
        co_return QString(); // the same answer again (a provisional and a final response)
    if (state != QLatin1String("have-local-offer"))
        co_return QStringLiteral("no offer of ours is waiting for an answer (signalling state %1)").arg(state);

    // The answer names the codec we send (the first of its formats we
    // speak), with its payload numbers.
    const std::optional<AudioChoice> audio = chooseAudio(remoteAnswer, m_sendCodec);
    if (hasAudio(remoteAnswer) && !audio)
        co_return QStringLiteral("the peer's answer has no audio codec we offered");
    const auto remoteStep = promiseStep("set-remote-description", {}, sdp::withDirection(remoteAnswer, QStringLiteral("sendrecv")),
                                        GST_WEBRTC_SDP_TYPE_ANSWER);
    const auto applied = co_await wait(remoteStep);
    if (!*alive || m_closed)
        co_return closedText;
    if (!applied->error.isEmpty())
        co_return QStringLiteral("could not apply the peer's answer: ") + applied->error;
    m_lastAnswer = remoteAnswer;
    if (audio) {
        useAudioCodec(*audio->codec, audio->payload, audio->eventsPayload, audio->eventsRate);
        applyValves();
    }
    co_return QString();
}

void GstPeerConnection::onGatheringState(int state)
{
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    const auto waits = std::exchange(m_gatherWaits, {});
    for (const auto &s : waits)
        s->settle({});
}

} // namespace tellwick::gst
