#include "media/gst/gstpeerconnection.h"

#include "media/gst/gstbins.h"
#include "media/gst/gstcallbacks.h"
#include "media/gst/gstcodecs.h"
#include "media/gst/gstvideo.h"
#include "media/gst/sdptext.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QRandomGenerator>

// A connection's pipeline: webrtcbin and what watches it, the sender bins
// that tracks feed, the codecs and payload types they send with, and the
// valves through which hold stops sending.
namespace tellwick::gst {

namespace {

constexpr guint jitterLatencyMs = 60;
constexpr guint iceCheckPacingMs = 5;
constexpr guint jitterFastStartPackets = 2;

QString vp8Caps(int pt)
{
    return QStringLiteral("application/x-rtp,media=(string)video,encoding-name=(string)VP8,payload=(int)%1,clock-rate=(int)90000")
        .arg(pt);
}

bool isClientHello(const guint8 *data, gsize size)
{
    // A DTLS record (13 bytes of header) of content type handshake (22)
    // whose message is a ClientHello (1).
    return size > 13 && data[0] == 22 && data[13] == 1;
}

// Whether the DTLS connection of `decoder` (a dtlssrtpdec) is the client:
// its encoder, the dtlssrtpenc of the same connection id, says so.
bool connectionIsClient(GstElement *decoder)
{
    auto *top = static_cast<GstObject *>(gst_object_ref(decoder));
    while (GstObject *parent = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = parent;
    }
    gchar *id = nullptr;
    g_object_get(decoder, "connection-id", &id, nullptr);
    bool client = false;
    if (GST_IS_BIN(top) && id) {
        GstIterator *it = gst_bin_iterate_recurse(GST_BIN(top));
        GValue item = G_VALUE_INIT;
        bool found = false;
        while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto *e = GST_ELEMENT(g_value_get_object(&item));
            GstElementFactory *factory = gst_element_get_factory(e);
            if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "dtlssrtpenc") == 0) {
                gchar *other = nullptr;
                gboolean isClient = FALSE;
                g_object_get(e, "connection-id", &other, "is-client", &isClient, nullptr);
                if (g_strcmp0(other, id) == 0) {
                    found = true;
                    client = isClient;
                }
                g_free(other);
            }
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }
    g_free(id);
    gst_object_unref(top);
    return client;
}

// A DTLS client never takes a ClientHello, and OpenSSL ends the handshake
// over one ("unexpected message"). rtpengine answering a=setup:passive sends
// one all the same as ICE connects, before ours reaches it, then answers
// ours as the server it said it was: the stray one is dropped here.
GstPadProbeReturn dropClientHelloAtClient(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!buffer)
        return GST_PAD_PROBE_OK;
    guint8 head[14];
    if (!isClientHello(head, gst_buffer_extract(buffer, 0, head, sizeof head)))
        return GST_PAD_PROBE_OK;
    GstElement *decoder = gst_pad_get_parent_element(pad);
    const bool drop = decoder && connectionIsClient(decoder);
    if (decoder)
        gst_object_unref(decoder);
    return drop ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

void onElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    if (g_strcmp0(GST_OBJECT_NAME(factory), "rtpjitterbuffer") == 0) {
        // The first packet would wait out the whole latency before it plays
        // (37 ms of the 60 in bench/callbench); two packets in sequence are
        // enough to start, and the latency still covers the jitter after.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "faststart-min-packets"))
            g_object_set(element, "faststart-min-packets", jitterFastStartPackets, nullptr);
        return;
    }
    if (g_strcmp0(GST_OBJECT_NAME(factory), "dtlssrtpdec") != 0)
        return;
    if (GstPad *sink = gst_element_get_static_pad(element, "sink")) {
        gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, dropClientHelloAtClient, nullptr, nullptr);
        gst_object_unref(sink);
    }
}

} // namespace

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
    g_signal_connect(m_pipeline, "deep-element-added", G_CALLBACK(onElementAdded), nullptr);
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
            // One connectivity check every 5 ms, the least ICE allows, instead
            // of libnice's 20: a call has one bundled media stream with a
            // handful of candidate pairs, and the checks after the answer are
            // a third of the wait before the first sound (68 ms at 20, 35 at
            // 10).
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "stun-pacing-timer"))
                g_object_set(agent, "stun-pacing-timer", iceCheckPacingMs, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        const auto gatherOn = [ice](const char *address) {
            gboolean added = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address, &added);
        };
        if (m_settings.loopbackOnly) {
            gatherOn("127.0.0.1");
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "ice-tcp"))
                g_object_set(ice, "ice-tcp", FALSE, nullptr);
        } else if (m_settings.localService) {
            // libnice gathers on every interface but loopback unless it is
            // given addresses, and then only on those. A relay on loopback is
            // reached only from loopback: pairs from the interfaces' addresses
            // to it are useless, and their checks leave by the default route.
            gatherOn("127.0.0.1");
        }
        gst_object_unref(ice);
    }

    m_handlers = watchPipeline(m_pipeline, m_webrtc, m_taps);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        m_unusable = QStringLiteral("the media pipeline cannot start");
}

// Until an offer or answer settles the codec, webrtcbin must not learn one
// from us: it offers what its sink pad's caps allow, and with a codec fixed
// there it would offer that codec alone, or fail an answer in another one.
// The sender's valve holds back every buffer (and with them the caps) until
// then, and this probe answers webrtcbin's caps queries with the codec in
// use, or with anything before there is one, so that the transceiver's
// codec preferences decide.
static GstPadProbeReturn answerCapsQuery(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query || GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    QString sending;
    {
        Taps &taps = *tapsOf(data);
        std::lock_guard lock(taps.mutex);
        sending = taps.audioSendCaps;
    }
    GstCaps *caps = sending.isEmpty() ? gst_caps_new_any() : gst_caps_from_string(sending.toUtf8().constData());
    gst_query_set_caps_result(query, caps);
    gst_caps_unref(caps);
    return GST_PAD_PROBE_HANDLED;
}

// Every codec's encoder behind an output-selector, which feeds only the one
// in use; then the DTMF mux (telephone events take priority), one set of RTP
// caps for webrtcbin, and the valve (hold, and no codec yet). The queue at
// its head is the boundary between the capture's thread and the call's: a
// capture is stopped on its own, and without that boundary its thread can be
// held inside the call's pipeline (a sink prerolling, a blocked pad) while
// stopping waits for it.
bool GstPeerConnection::buildAudioSender(QString *error)
{
    const quint32 ssrc = QRandomGenerator::global()->generate();
    QString description = QStringLiteral("queue name=aqueue ! output-selector name=pick pad-negotiation-mode=active "
                                         "funnel name=join ! rtpdtmfmux name=mux ssrc=%1 ! capssetter name=caps replace=true ! "
                                         "valve name=avalve drop=true "
                                         "rtpdtmfsrc name=dtmf pt=101 clock-rate=48000 ! mux.priority_sink_0 ")
                              .arg(ssrc);
    const auto &codecs = audioCodecs();
    for (size_t i = 0; i < codecs.size(); ++i)
        description += QStringLiteral("pick. ! identity name=in%1 silent=true ! %2 ! join. ")
                           .arg(i)
                           .arg(QString(codecs[i].encoder).replace(QLatin1String("name=pay"), QStringLiteral("name=pay%1").arg(i)));
    GstElement *bin = parseBin(description, error);
    if (!bin)
        return false;
    m_audioSender = bin;
    m_audioPick = gst_bin_get_by_name(GST_BIN(bin), "pick");
    m_capsSetter = gst_bin_get_by_name(GST_BIN(bin), "caps");
    m_audioValve = gst_bin_get_by_name(GST_BIN(bin), "avalve");
    GstElement *dtmf = gst_bin_get_by_name(GST_BIN(bin), "dtmf");
    // The bin keeps them; these pointers live as long as the pipeline.
    for (GstElement *e : {m_audioPick, m_capsSetter, m_audioValve, dtmf})
        gst_object_unref(e);
    m_audioPays.clear();
    m_audioBranches.clear();
    for (size_t i = 0; i < codecs.size(); ++i) {
        GstElement *pay = gst_bin_get_by_name(GST_BIN(bin), QStringLiteral("pay%1").arg(i).toUtf8().constData());
        GstElement *in = gst_bin_get_by_name(GST_BIN(bin), QStringLiteral("in%1").arg(i).toUtf8().constData());
        GstPad *inSink = in ? gst_element_get_static_pad(in, "sink") : nullptr;
        GstPad *branch = inSink ? gst_pad_get_peer(inSink) : nullptr;
        m_audioPays.push_back(pay);
        m_audioBranches.push_back(branch);
        for (GstObject *o : {GST_OBJECT(pay), GST_OBJECT(in), GST_OBJECT(inSink), GST_OBJECT(branch)})
            if (o)
                gst_object_unref(o);
        if (!pay || !branch) {
            *error = QStringLiteral("cannot build the %1 encoder").arg(codecs[i].encoding);
            return false;
        }
    }
    m_tones.setSource(dtmf);
    // The first branch's caps until a codec is chosen (the valve keeps
    // them from webrtcbin): the caps setter must always give complete ones.
    GstCaps *first = gst_caps_from_string(rtpCaps(codecs.front(), codecs.front().offerPayload).toUtf8().constData());
    g_object_set(m_capsSetter, "caps", first, nullptr);
    gst_caps_unref(first);
    GstPad *out = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerCapsQuery, newTapsRef(m_taps), dropTapsRefNotify);
    gst_object_unref(out);
    if (!attachSender(bin, ssrc, QStringLiteral("audio"), m_audioSinkPad, error))
        return false;
    if (m_sendCodec)
        useAudioCodec(*m_sendCodec, m_audioPayload, m_tones.payload(), m_eventsRate);
    else
        setCodecPreferences(m_audioSinkPad, offeredAudioCaps());
    gst_element_sync_state_with_parent(bin);
    applyValves();
    return true;
}

QString GstPeerConnection::offeredAudioCaps()
{
    QStringList caps;
    for (const AudioCodec &codec : audioCodecs())
        caps << rtpCaps(codec, codec.offerPayload);
    caps << telephoneEventCaps(101, 48000) << telephoneEventCaps(126, 8000);
    return caps.join(QLatin1Char(';'));
}

void GstPeerConnection::useAudioCodec(const AudioCodec &codec, int payload, int eventsPayload, int eventsRate)
{
    m_sendCodec = &codec;
    m_audioPayload = payload;
    m_eventsRate = eventsRate;
    m_tones.usePayload(eventsPayload, eventsRate);
    const QString caps = rtpCaps(codec, payload);
    {
        std::lock_guard lock(m_taps->mutex);
        m_taps->audioSendCaps = caps;
    }
    if (!m_audioSender)
        return;
    const size_t index = size_t(&codec - audioCodecs().data());
    g_object_set(m_audioPays[index], "pt", guint(payload), nullptr);
    GstCaps *fixed = gst_caps_from_string(caps.toUtf8().constData());
    g_object_set(m_capsSetter, "caps", fixed, nullptr);
    gst_caps_unref(fixed);
    g_object_set(m_audioPick, "active-pad", m_audioBranches[index], nullptr);
    setCodecPreferences(m_audioSinkPad, eventsPayload >= 0
                                            ? caps + QLatin1Char(';') + telephoneEventCaps(eventsPayload, eventsRate)
                                            : caps);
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
    GstCaps *caps = gst_caps_from_string(offeredAudioCaps().toUtf8().constData());
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(m_webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps, &transceiver);
    gst_caps_unref(caps);
    if (transceiver)
        gst_object_unref(transceiver);
}

// An offer from the peer fixes the payload types VP8 is sent with.
void GstPeerConnection::adoptRemoteVideoPayload(const QString &remote)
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
        return;
    }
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
        g_object_set(m_audioValve, "drop", (drop || !m_sendCodec) ? TRUE : FALSE, nullptr);
    if (m_videoValve)
        g_object_set(m_videoValve, "drop", drop, nullptr);
}

} // namespace tellwick::gst
