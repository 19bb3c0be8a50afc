#include "media/gst/gstpeerconnection.h"

#include "media/gst/gstbins.h"
#include "media/gst/gstcallbacks.h"
#include "media/gst/gstreceive.h"
#include "media/gst/gststats.h"
#include "media/gst/gsttracks.h"
#include "media/gst/sdptext.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <malloc.h>

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace tellwick::gst {

namespace {

const QString closedText = QStringLiteral("the peer connection is closed");

// The gathering limit follows GStreamer's own clock, the wall clock, so it
// is a plain Qt timer rather than a Scheduler one.
constexpr int gatheringLimitMs = 3000;
constexpr guint jitterLatencyMs = 60;
constexpr guint iceCheckPacingMs = 10;

QString opusCaps(int pt)
{
    return QStringLiteral("application/x-rtp,media=(string)audio,encoding-name=(string)OPUS,payload=(int)%1,"
                          "clock-rate=(int)48000,encoding-params=(string)2")
        .arg(pt);
}

QString telephoneEventCaps(int pt, int rate)
{
    return QStringLiteral("application/x-rtp,media=(string)audio,encoding-name=(string)TELEPHONE-EVENT,payload=(int)%1,"
                          "clock-rate=(int)%2")
        .arg(pt)
        .arg(rate);
}

QString vp8Caps(int pt)
{
    return QStringLiteral("application/x-rtp,media=(string)video,encoding-name=(string)VP8,payload=(int)%1,clock-rate=(int)90000")
        .arg(pt);
}

} // namespace

GstPeerConnection::GstPeerConnection(PeerSettings settings)
    : m_settings(std::move(settings))
    , m_link(UiLink::create(&m_receiver))
    , m_taps(std::make_shared<Taps>())
    , m_waits(m_link)
{
    m_taps->link = m_link;
    m_taps->owner = this;
    m_taps->audioSink = m_settings.audioSink;
    m_taps->audioRoute = m_settings.audioRoute;
    m_unusable = m_settings.unusable;
    if (m_unusable.isEmpty())
        buildPipeline();
}

GstPeerConnection::~GstPeerConnection()
{
    *m_alive = false;
    m_link->cut();
    close();
    if (m_pipeline) {
        unwatchPipeline(m_pipeline, m_webrtc, m_handlers);
        if (m_audioSinkPad)
            gst_object_unref(m_audioSinkPad);
        if (m_videoSinkPad)
            gst_object_unref(m_videoSinkPad);
        // A pipeline that would not stop is left as it is: freeing it would
        // free pads that its threads still use.
        if (m_pipelineStopped)
            gst_object_unref(m_pipeline);
        // A call frees a few megabytes across the heap; hand the pages back
        // now rather than keep them for the next call.
        malloc_trim(0);
    }
}

void GstPeerConnection::buildPipeline()
{
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", "webrtc");
    if (!m_pipeline || !m_webrtc) {
        m_unusable = QStringLiteral("the WebRTC engine is not installed (GStreamer's webrtcbin is missing)");
        if (m_webrtc)
            gst_object_unref(gst_object_ref_sink(m_webrtc));
        if (m_pipeline)
            gst_object_unref(m_pipeline);
        m_pipeline = m_webrtc = nullptr;
        return;
    }
    m_taps->pipeline = m_pipeline;
    // The jitter buffer's 200 ms default delays the first sound by as much
    // and every word after it; 60 ms covers the jitter of ordinary networks.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_COMPAT, "ice-transport-policy",
                 GST_WEBRTC_ICE_TRANSPORT_POLICY_ALL, "latency", jitterLatencyMs, nullptr);
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);

    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        // Gathering would wait for UPnP port mappings (200 ms before every
        // offer and answer). The service's media relay handles NAT, so the
        // host candidates are what counts.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            GObject *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            // One connectivity check every 10 ms instead of libnice's 20 (ICE
            // allows down to 5): a call has one bundled media stream with a
            // handful of candidate pairs, and the checks after the answer are
            // most of the wait before the first sound (68 ms at 20).
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-pacing-timer"))
                g_object_set(agent, "stun-pacing-timer", iceCheckPacingMs, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        if (m_settings.loopbackOnly) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
                g_object_set(ice, "ice-tcp", FALSE, nullptr);
        }
        gst_object_unref(ice);
    }

    m_handlers = watchPipeline(m_pipeline, m_webrtc, m_taps);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        m_unusable = QStringLiteral("the media pipeline cannot start");
}

// Opus into the DTMF mux (telephone events take priority), one set of RTP
// caps for webrtcbin, then the hold valve; fed by the track's bin. The queue
// at its head is the boundary between the capture's thread and the call's:
// a capture is stopped on its own, and without that boundary its thread can
// be held inside the call's pipeline (a sink prerolling, a blocked pad)
// while stopping waits for it.
bool GstPeerConnection::buildAudioSender(QString *error)
{
    const quint32 ssrc = QRandomGenerator::global()->generate();
    const QString description =
        QStringLiteral("queue name=aqueue ! opusenc ! rtpopuspay name=opuspay pt=%1 ! "
                       "rtpdtmfmux name=mux ssrc=%2 ! capssetter name=caps replace=true ! valve name=avalve "
                       "rtpdtmfsrc name=dtmf pt=101 clock-rate=48000 ! mux.priority_sink_0")
            .arg(m_opusPayload)
            .arg(ssrc);
    GstElement *bin = parseBin(description, error);
    if (!bin)
        return false;
    m_audioSender = bin;
    m_opusPay = gst_bin_get_by_name(GST_BIN(bin), "opuspay");
    m_capsSetter = gst_bin_get_by_name(GST_BIN(bin), "caps");
    m_audioValve = gst_bin_get_by_name(GST_BIN(bin), "avalve");
    GstElement *dtmf = gst_bin_get_by_name(GST_BIN(bin), "dtmf");
    // The bin keeps them; these pointers live as long as the pipeline.
    for (GstElement *e : {m_opusPay, m_capsSetter, m_audioValve, dtmf})
        gst_object_unref(e);
    m_tones.setSource(dtmf);
    GstCaps *caps = gst_caps_from_string(opusCaps(m_opusPayload).toUtf8().constData());
    g_object_set(m_capsSetter, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (!attachSender(bin, ssrc, QStringLiteral("audio"), m_audioSinkPad, error))
        return false;
    setCodecPreferences(m_audioSinkPad,
                        opusCaps(m_opusPayload) + QLatin1Char(';') + telephoneEventCaps(101, 48000) + QLatin1Char(';')
                            + telephoneEventCaps(126, 8000));
    gst_element_sync_state_with_parent(bin);
    applyValves();
    return true;
}

bool GstPeerConnection::buildVideoSender(QString *error)
{
    const quint32 ssrc = QRandomGenerator::global()->generate();
    // The camera's pictures also go to the local preview, through a leaky
    // queue so a slow preview never holds up what is sent.
    const QString description = QStringLiteral("tee name=split ! queue name=vqueue ! videoconvert ! vp8enc name=encoder deadline=1 "
                                               "target-bitrate=1000000 keyframe-max-dist=60 ! rtpvp8pay name=vp8pay pt=%2 ssrc=%1 "
                                               "picture-id-mode=15-bit ! valve name=vvalve "
                                               "split. ! queue leaky=downstream max-size-buffers=1 ! ")
                                    .arg(ssrc)
                                    .arg(m_vp8Payload)
        + pictureSinkDescription(QStringLiteral("preview"));
    GstElement *bin = parseBin(description, error);
    if (!bin)
        return false;
    m_videoSender = bin;
    m_preview = std::make_shared<FrameMailbox>(m_link);
    attachPictureSink(bin, QStringLiteral("preview"), m_preview);
    if (GstElement *encoder = gst_bin_get_by_name(GST_BIN(bin), "encoder")) {
        GstPad *in = gst_element_get_static_pad(encoder, "sink");
        GstPad *out = gst_element_get_static_pad(encoder, "src");
        meterPad(in, m_taps->capturedVideo);
        meterPad(out, m_taps->encodedVideo);
        gst_object_unref(in);
        gst_object_unref(out);
        gst_object_unref(encoder);
    }
    m_videoValve = gst_bin_get_by_name(GST_BIN(bin), "vvalve");
    m_vp8Pay = gst_bin_get_by_name(GST_BIN(bin), "vp8pay");
    gst_object_unref(m_videoValve);
    gst_object_unref(m_vp8Pay);
    if (!attachSender(bin, ssrc, QStringLiteral("video"), m_videoSinkPad, error))
        return false;
    setCodecPreferences(m_videoSinkPad, vp8Caps(m_vp8Payload));
    gst_element_sync_state_with_parent(bin);
    applyValves();
    return true;
}

bool GstPeerConnection::attachSender(GstElement *bin, quint32 ssrc, const QString &kind, GstPad *&sinkPad,
                                     QString *error)
{
    {
        std::lock_guard lock(m_taps->mutex);
        m_taps->kindBySsrc[ssrc] = kind;
    }
    gst_bin_add(GST_BIN(m_pipeline), bin);
    sinkPad = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    GstPad *src = gst_element_get_static_pad(bin, "src");
    const bool linked = sinkPad && gst_pad_link(src, sinkPad) == GST_PAD_LINK_OK;
    gst_object_unref(src);
    if (!linked)
        *error = QStringLiteral("cannot link the %1 sender to webrtcbin").arg(kind);
    return linked;
}

void GstPeerConnection::setCodecPreferences(GstPad *pad, const QString &capsText)
{
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (!transceiver)
        return;
    GstCaps *caps = gst_caps_from_string(capsText.toUtf8().constData());
    g_object_set(transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(transceiver);
}

// An offer with no microphone still asks to receive audio.
void GstPeerConnection::ensureAudioTransceiver()
{
    if (m_audioSinkPad || m_recvOnlyAudio)
        return;
    m_recvOnlyAudio = true;
    GstCaps *caps = gst_caps_from_string(opusCaps(m_opusPayload).toUtf8().constData());
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
}

// An offer from the peer fixes the payload types: Opus, the telephone events
// and VP8 are sent with the numbers it chose.
void GstPeerConnection::adoptRemotePayloads(const QString &remote)
{
    const auto lines = sdp::mediaLines(remote);
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[size_t(i)].kind != QLatin1String("video"))
            continue;
        const int vp8 = sdp::payloadType(remote, i, QStringLiteral("VP8"), 90000);
        if (vp8 >= 0 && vp8 != m_vp8Payload) {
            m_vp8Payload = vp8;
            if (m_vp8Pay)
                g_object_set(m_vp8Pay, "pt", guint(vp8), nullptr);
            if (m_videoSinkPad)
                setCodecPreferences(m_videoSinkPad, vp8Caps(vp8));
        }
        break;
    }
    for (int i = 0; i < int(lines.size()); ++i) {
        if (lines[size_t(i)].kind != QLatin1String("audio"))
            continue;
        const int opus = sdp::payloadType(remote, i, QStringLiteral("opus"), 48000);
        const int events = sdp::payloadType(remote, i, QStringLiteral("telephone-event"), 48000);
        // A peer without events at Opus's clock (a plain phone behind a media
        // bridge) still gets them at 8000 Hz.
        const int narrowEvents =
            events >= 0 ? -1 : sdp::payloadType(remote, i, QStringLiteral("telephone-event"), 8000);
        if (opus >= 0 && opus != m_opusPayload) {
            m_opusPayload = opus;
            if (m_opusPay)
                g_object_set(m_opusPay, "pt", guint(opus), nullptr);
            if (m_capsSetter) {
                GstCaps *caps = gst_caps_from_string(opusCaps(opus).toUtf8().constData());
                g_object_set(m_capsSetter, "caps", caps, nullptr);
                gst_caps_unref(caps);
            }
        }
        m_tones.usePayload(events >= 0 ? events : narrowEvents, events >= 0 ? 48000 : 8000);
        if (m_audioSinkPad && opus >= 0) {
            QString prefs = opusCaps(opus);
            if (events >= 0)
                prefs += QLatin1Char(';') + telephoneEventCaps(events, 48000);
            setCodecPreferences(m_audioSinkPad, prefs);
        }
        return;
    }
}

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

    // webrtcbin offers only the codec its sender pad carries: the telephone
    // events (RFC 4733, at Opus's rate and the narrowband one) are added here.
    const QString local = sdp::withTelephoneEvent(sdp::withTelephoneEvent(offer->text, 101, 48000), 126, 8000);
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
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[size_t(i)].kind == QLatin1String("audio") && lines[size_t(i)].port != 0
            && sdp::payloadType(remoteOffer, i, QStringLiteral("opus"), 48000) < 0)
            co_return SdpResult{{}, QStringLiteral("the peer's offer has no Opus audio")};
    adoptRemotePayloads(remoteOffer);

    // webrtcbin keeps every transceiver sendrecv; the directions are ours to
    // write into what SIP sees.
    const auto remoteStep = promiseStep("set-remote-description", {}, sdp::withDirection(remoteOffer, QStringLiteral("sendrecv")),
                                        GST_WEBRTC_SDP_TYPE_OFFER);
    const auto applied = co_await wait(remoteStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!applied->error.isEmpty())
        co_return SdpResult{{}, QStringLiteral("could not apply the peer's offer: ") + applied->error};

    const auto answerStep = promiseStep("create-answer", QStringLiteral("answer"), QString(), 0);
    const auto answer = co_await wait(answerStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!answer->error.isEmpty())
        co_return SdpResult{{}, QStringLiteral("could not make an answer: ") + answer->error};

    // webrtcbin answers one codec per line: the telephone events go back in.
    const QString local = sdp::withTelephoneEvent(answer->text, remoteOffer, 48000);
    const auto setStep = promiseStep("set-local-description", {}, local, GST_WEBRTC_SDP_TYPE_ANSWER);
    const auto set = co_await wait(setStep);
    if (!*alive || m_closed)
        co_return SdpResult{{}, closedText};
    if (!set->error.isEmpty())
        co_return SdpResult{{}, QStringLiteral("could not use our answer: ") + set->error};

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
        co_return m_unusable;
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

    const auto lines = sdp::mediaLines(remoteAnswer);
    for (int i = 0; i < int(lines.size()); ++i)
        if (lines[size_t(i)].kind == QLatin1String("audio")) {
            const int events = sdp::payloadType(remoteAnswer, i, QStringLiteral("telephone-event"), 48000);
            if (events >= 0)
                m_tones.usePayload(events, 48000);
            else
                m_tones.usePayload(sdp::payloadType(remoteAnswer, i, QStringLiteral("telephone-event"), 8000), 8000);
            break;
        }
    const auto remoteStep = promiseStep("set-remote-description", {}, sdp::withDirection(remoteAnswer, QStringLiteral("sendrecv")),
                                        GST_WEBRTC_SDP_TYPE_ANSWER);
    const auto applied = co_await wait(remoteStep);
    if (!*alive || m_closed)
        co_return closedText;
    if (!applied->error.isEmpty())
        co_return QStringLiteral("could not apply the peer's answer: ") + applied->error;
    m_lastAnswer = remoteAnswer;
    co_return QString();
}

void GstPeerConnection::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    if (!track || m_closed || !m_unusable.isEmpty())
        return;
    auto local = std::dynamic_pointer_cast<LocalTrack>(track);
    if (!local || !local->bin()) {
        qCWarning(lcMedia).noquote() << "cannot send track" << track->id() << ": not a live capture of this engine";
        return;
    }
    const bool audio = local->kind() == QLatin1String("audio");
    QString error;
    if (audio && !m_audioSender && !buildAudioSender(&error)) {
        qCWarning(lcMedia).noquote() << "cannot send audio:" << error;
        return;
    }
    if (!audio && !m_videoSender && !buildVideoSender(&error)) {
        qCWarning(lcMedia).noquote() << "cannot send video:" << error;
        return;
    }
    GstPad *sink = gst_element_get_static_pad(audio ? m_audioSender : m_videoSender, "sink");
    if (gst_pad_is_linked(sink)) {
        gst_object_unref(sink);
        qCWarning(lcMedia).noquote() << "already sending" << local->kind() << "; track" << local->id() << "not added";
        return;
    }
    GstElement *bin = local->bin();
    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad *src = gst_element_get_static_pad(bin, "src");
    const GstPadLinkReturn linked = gst_pad_link(src, sink);
    gst_object_unref(src);
    gst_object_unref(sink);
    if (linked != GST_PAD_LINK_OK) {
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        qCWarning(lcMedia).noquote() << "cannot link track" << local->id();
        return;
    }
    gst_element_sync_state_with_parent(bin);
    if (!audio && m_preview)
        m_preview->setTarget(local->frames());
    m_senders.push_back(track);
    if (stream && std::find(m_localStreams.begin(), m_localStreams.end(), stream) == m_localStreams.end())
        m_localStreams.push_back(stream);
}

std::vector<std::shared_ptr<MediaTrack>> GstPeerConnection::senders(QString *error) const
{
    if (error && !m_unusable.isEmpty())
        *error = m_unusable;
    return m_senders;
}

std::vector<std::shared_ptr<MediaStream>> GstPeerConnection::remoteStreams() const
{
    if (!m_remoteStream)
        return {};
    return {m_remoteStream};
}

void GstPeerConnection::onRemoteStream(std::function<void(std::shared_ptr<MediaStream>)> handler)
{
    m_onRemote = std::move(handler);
}

void GstPeerConnection::onFailure(std::function<void(QString reason)> handler)
{
    m_onFailure = std::move(handler);
}

bool GstPeerConnection::insertDtmf(QChar tone)
{
    if (m_closed)
        return false;
    const bool sendingAudio = std::any_of(m_senders.begin(), m_senders.end(), [](const auto &t) {
        return t->kind() == QLatin1String("audio") && !t->stopped();
    });
    return sendingAudio && m_tones.push(tone);
}

void GstPeerConnection::setSending(bool sending)
{
    m_sending = sending;
    applyValves();
}

void GstPeerConnection::applyValves()
{
    const gboolean drop = (!m_sending || m_remoteHolding) ? TRUE : FALSE;
    if (m_audioValve)
        g_object_set(m_audioValve, "drop", drop, nullptr);
    if (m_videoValve)
        g_object_set(m_videoValve, "drop", drop, nullptr);
}

QCoro::Task<StatsResult> GstPeerConnection::getStats()
{
    if (!m_unusable.isEmpty())
        co_return StatsResult{{}, m_unusable};
    if (m_closed)
        co_return StatsResult{{}, closedText};
    auto alive = m_alive;
    const auto statsStep = promiseStep("get-stats", QStringLiteral("stats"), QString(), 0);
    const auto got = co_await wait(statsStep);
    if (!*alive)
        co_return StatsResult{{}, closedText};
    if (!got->error.isEmpty())
        co_return StatsResult{{}, QStringLiteral("statistics unavailable: ") + got->error};
    std::vector<StatsReport> reports = got->stats;
    addVideoFigures(reports, *m_taps, monotonicMs());
    addAudioLevels(reports, m_remoteAudioLevel, m_senders);
    co_return StatsResult{std::move(reports), {}};
}

quint64 GstPeerConnection::receivedPackets(int payloadType) const
{
    std::lock_guard lock(m_taps->mutex);
    const auto it = m_taps->packetsByPayload.find(payloadType);
    return it == m_taps->packetsByPayload.end() ? 0 : it->second;
}

void GstPeerConnection::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_tones.stop();
    m_waits.failAll(closedText);
    m_gatherWaits.clear();
    m_pipelineStopped = !m_pipeline || stopPipeline(m_pipeline);
    if (!m_pipelineStopped)
        qCWarning(lcMedia).noquote() << "the media pipeline did not stop; it is kept rather than freed while running";
}

void GstPeerConnection::fail(const QString &reason)
{
    if (m_closed)
        return;
    qCWarning(lcMedia).noquote() << "peer connection failed:" << reason;
    nativeLog(NativeLogEvent::Error, QStringLiteral("peer connection failed: ") + reason);
    close();
    if (auto handler = m_onFailure)
        handler(reason);
}

void GstPeerConnection::nativeLog(NativeLogEvent::Level level, const QString &message) const
{
    if (m_settings.nativeLog)
        m_settings.nativeLog(NativeLogEvent{level, message});
}

void GstPeerConnection::onRemotePad(const QString &kind, GstElement *branch, std::shared_ptr<FrameMailbox> pictures)
{
    if (m_closed)
        return;
    if (!m_remoteStream)
        m_remoteStream = std::make_shared<MediaStream>(QStringLiteral("remote"));
    const QString id = QStringLiteral("remote-%1-%2").arg(kind).arg(m_remoteStream->tracks().size() + 1);
    std::shared_ptr<VideoFrames> frames;
    if (pictures) {
        frames = std::make_shared<VideoFrames>();
        pictures->setTarget(frames);
    }
    m_remoteStream->addTrack(std::make_shared<RemoteTrack>(kind, id, branch, std::move(frames)));
    if (auto handler = m_onRemote)
        handler(m_remoteStream);
}

void GstPeerConnection::onLevel(const QString &element, double peak)
{
    if (element == remoteLevelName) {
        m_remoteAudioLevel = peak;
        return;
    }
    for (const auto &t : m_senders)
        if (auto local = std::dynamic_pointer_cast<LocalTrack>(t); local && local->levelName() == element)
            local->setAudioLevel(peak);
}

void GstPeerConnection::onGatheringState(int state)
{
    if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE)
        return;
    const auto waits = std::exchange(m_gatherWaits, {});
    for (const auto &s : waits)
        s->settle({});
}

void GstPeerConnection::onIceState(int state)
{
    static const char *const names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
    m_iceState = state >= 0 && state < 7 ? QString::fromLatin1(names[state]) : QStringLiteral("unknown");
    nativeLog(NativeLogEvent::Info, QStringLiteral("ICE connection state: ") + m_iceState);
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        fail(QStringLiteral("ICE failed: no working path to the peer"));
}

} // namespace tellwick::gst
