/*
 * Runs one WebRTC connection of a room on a GStreamer pipeline built around webrtcbin. The
 * constructor builds and starts the pipeline, with the STUN and TURN servers and an optional
 * shared playback for received sound. addTrack hangs local captures on the pipeline through
 * encoder bins as send-only transceivers. createOffer with applyAnswer, or answerOffer, negotiate:
 * each takes a turn on m_waits, so one negotiation runs at a time, and awaits webrtcbin's promises
 * as steps. Remote candidates wait until the far description is known; pipeline events reach the
 * owner through the on… callbacks until close(), which runs once.
 */
#include "rooms/roompeer.h"

#include "rooms/roompeertaps.h"
#include "rooms/roomsdp.h"

#include "media/gst/gstbins.h"
#include "media/gst/gstcallbacks.h"
#include "media/gst/gsttaps.h"
#include "media/gst/gsttracks.h"
#include "media/gst/gstvideo.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QLoggingCategory>
#include <QRandomGenerator>

Q_LOGGING_CATEGORY(lcRoomMedia, "tellwick.rooms.media")

namespace tellwick::rooms {

namespace {

// Each payload type is written both into its payloader and into the transceiver's codec
// preferences, so the two always agree.
constexpr int opusPayload = 111;
constexpr int vp8Payload = 96;
// Passed to webrtcbin's "latency" property, in milliseconds.
constexpr guint jitterLatencyMs = 60;
} // namespace

// One local track sent on this connection: its capture, its encoder bin and the references held
// until close().
struct RoomPeer::Sender
{
    QString trackId;
    QString streamId;
    QString kind;
    QString transceiverName;
    std::shared_ptr<gst::LocalTrack> track;
    GstElement *bin = nullptr; // the encoder bin
    // Both valves are references from gst_bin_get_by_name, released in close(); encodeValve stays
    // null for audio, whose bin has no element of that name.
    GstElement *valve = nullptr; // drops what is sent while muted
    GstElement *encodeValve = nullptr; // drops pictures before the encoder
    GstWebRTCRTPTransceiver *transceiver = nullptr; // held
};

// The link is shared by the taps, the waits and every preview mailbox; build() runs last and
// reports a missing or unstartable engine through m_unusable rather than failing here.
RoomPeer::RoomPeer(Options options, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_link(gst::UiLink::create(&m_receiver)),
      m_taps(std::make_shared<gst::Taps>()),
      m_waits(m_link)
{
    m_taps->link = m_link;
    build();
}

RoomPeer::~RoomPeer()
{
    close();
}

void RoomPeer::build()
{
    m_pipeline = gst_pipeline_new(nullptr);
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    // A new element is floating, so it is sunk before the unref that frees it; both pointers end
    // null so every later method sees the peer as unusable.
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
    // Max-bundle carries all media over one transport.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", jitterLatencyMs, nullptr);
    for (const IceServer &server : m_options.iceServers) {
        for (const QString &url : server.urls) {
            if (url.startsWith(QLatin1String("stun:"))) {
                const QString uri = QStringLiteral("stun://") + url.mid(5).section(QLatin1Char('?'), 0, 0);
                g_object_set(m_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
            } else if (url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"))) {
                // turnUri combines the url with its server entry; whether webrtcbin accepted it is
                // not checked.
                gboolean added = FALSE;
                g_signal_emit_by_name(m_webrtc, "add-turn-server", turnUri(url, server).toUtf8().constData(), &added);
            }
        }
    }
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);

    GstWebRTCICE *ice = nullptr;
    // Every reference taken here is dropped again; the "agent" and "upnp" properties are looked up
    // first because the ICE implementation need not have them.
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (ice) {
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
            GObject *agent = nullptr;
            g_object_get(ice, "agent", &agent, nullptr);
            if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
                g_object_set(agent, "upnp", FALSE, nullptr);
            if (agent)
                g_object_unref(agent);
        }
        gst_object_unref(ice);
    }

    // The per-peer state handed to the pipeline's signal handlers, pointing back at this peer.
    auto taps = std::make_shared<PeerTaps>();
    taps->link = m_link;
    taps->owner = this;
    taps->pipeline = m_pipeline;
    taps->audioSink = m_options.audioSink;
    taps->audioRoute = m_options.audioRoute;
    if (!m_options.echoProbe.isEmpty()) {
        // One playback for everyone's sound, tapped for echo cancellation.
        QString error;
        // All received sound is mixed, made 48 kHz mono 16-bit for the probe named by echoProbe,
        // then converted again for the configured audio sink.
        GstElement *playback = gst::parseBin(QStringLiteral("audiomixer name=mix ! audioconvert ! audioresample ! "
                                                            "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                                            "webrtcechoprobe name=%1 ! audioconvert ! ")
                                                 .arg(m_options.echoProbe)
                                                 + m_options.audioSink,
                                             &error);
        if (playback) {
            gst_bin_add(GST_BIN(m_pipeline), playback);
            // gst_bin_get_by_name returns a reference; it is dropped at once and the pointer stays
            // valid while the playback bin is in the pipeline.
            taps->mixer = gst_bin_get_by_name(GST_BIN(playback), "mix");
            gst_object_unref(taps->mixer); // the pipeline holds it
            if (m_options.audioRoute)
                m_options.audioRoute->adopt(playback);
        } else {
            qCWarning(lcRoomMedia).noquote() << "no shared playback for the room:" << error;
        }
    }
    // The handler ids are kept so close() can disconnect them.
    m_handlers = watchRoomPeer(m_pipeline, m_webrtc, taps);

    // The pipeline plays before any track exists; bins added later are brought up with
    // gst_element_sync_state_with_parent.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        m_unusable = QStringLiteral("the media pipeline cannot start");
}

// Returns empty on success, otherwise an error text; an unusable engine is reported before a
// closed connection or a stopped capture.
QString RoomPeer::addTrack(const std::shared_ptr<gst::LocalTrack> &track, const QString &streamId, const QString &trackId,
                           const SendSettings &settings)
{
    if (!m_unusable.isEmpty())
        return m_unusable;
    if (m_closed)
        return QStringLiteral("the connection is closed");
    if (!track || !track->bin())
        return QStringLiteral("the capture has stopped");
    const bool audio = track->kind() == QLatin1String("audio");
    // A random SSRC per sender, written into the payloader.
    const quint32 ssrc = QRandomGenerator::global()->generate();
    QString description;
    if (audio) {
        // Opus at 32 kbit/s in 20 ms frames with in-band FEC; DTX follows the settings on both the
        // encoder and the payloader.
        description = QStringLiteral("opusenc audio-type=voice bitrate=32000 frame-size=20 inband-fec=true dtx=%1 ! "
                                     "rtpopuspay pt=%2 ssrc=%3 dtx=%1 ! valve name=valve")
                          .arg(settings.dtx ? QStringLiteral("true") : QStringLiteral("false"))
                          .arg(opusPayload)
                          .arg(ssrc);
    } else {
        // The camera's pictures also go to the local preview, through a
        // leaky queue so that a slow preview never holds up what is sent.
        description = QStringLiteral("tee name=split ! queue leaky=downstream max-size-buffers=2 ! valve name=encodevalve ! "
                                     "videoconvert ! videoscale ! videorate ! video/x-raw,width=%1,height=%2,framerate=%3/1 ! "
                                     "vp8enc deadline=1 cpu-used=8 end-usage=cbr target-bitrate=%4 keyframe-max-dist=60 "
                                     "error-resilient=partitions ! rtpvp8pay pt=%5 ssrc=%6 picture-id-mode=15-bit ! "
                                     "valve name=valve "
                                     "split. ! queue leaky=downstream max-size-buffers=1 ! ")
                          .arg(settings.width)
                          .arg(settings.height)
                          .arg(settings.frameRate)
                          .arg(settings.maxBitrate)
                          .arg(vp8Payload)
                          .arg(ssrc)
            + gst::pictureSinkDescription(QStringLiteral("preview"));
    }
    QString error;
    GstElement *bin = gst::parseBin(description, &error);
    if (!bin)
        return QStringLiteral("cannot build the %1 encoder: %2").arg(track->kind(), error);
    auto sender = std::make_unique<Sender>();
    sender->trackId = trackId;
    sender->streamId = streamId;
    sender->kind = track->kind();
    sender->track = track;
    sender->bin = bin;
    sender->valve = gst_bin_get_by_name(GST_BIN(bin), "valve");
    sender->encodeValve = gst_bin_get_by_name(GST_BIN(bin), "encodevalve");
    // The preview mailbox feeds the track's own frames, so the local participant sees the pictures
    // being sent.
    if (!audio) {
        auto preview = std::make_shared<gst::FrameMailbox>(m_link);
        gst::attachPictureSink(bin, QStringLiteral("preview"), preview);
        preview->setTarget(track->frames());
    }

    // Capture src → encoder sink, encoder src → a newly requested webrtcbin sink pad; the pad
    // carries the transceiver for this track.
    gst_bin_add(GST_BIN(m_pipeline), track->bin());
    gst_bin_add(GST_BIN(m_pipeline), bin);
    GstPad *trackOut = gst_element_get_static_pad(track->bin(), "src");
    GstPad *senderIn = gst_element_get_static_pad(bin, "sink");
    const bool inLinked = gst_pad_link(trackOut, senderIn) == GST_PAD_LINK_OK;
    gst_object_unref(trackOut);
    gst_object_unref(senderIn);
    GstPad *sink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    GstPad *senderOut = gst_element_get_static_pad(bin, "src");
    const bool outLinked = sink && gst_pad_link(senderOut, sink) == GST_PAD_LINK_OK;
    gst_object_unref(senderOut);
    if (!inLinked || !outLinked) {
        if (sink)
            gst_object_unref(sink);
        return QStringLiteral("cannot link the %1 sender").arg(track->kind());
    }
    // The sink pad's msid is the stream id the far side will see.
    g_object_set(sink, "msid", streamId.toUtf8().constData(), nullptr);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    // g_object_get returns a reference; the sender keeps its own and this one is dropped.
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    gst_object_unref(sink);
    if (transceiver) {
        sender->transceiverName = QString::fromUtf8(GST_OBJECT_NAME(transceiver));
        sender->transceiver = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(transceiver));
        // The preferences repeat the encoder's payload type and parameters, and the direction is
        // send-only.
        const QString caps = audio
            ? QStringLiteral("application/x-rtp,media=audio,encoding-name=OPUS,payload=%1,clock-rate=48000,"
                             "encoding-params=(string)2,minptime=(string)10,useinbandfec=(string)1%2")
                  .arg(opusPayload)
                  .arg(settings.dtx ? QStringLiteral(",usedtx=(string)1") : QString())
            : QStringLiteral("application/x-rtp,media=video,encoding-name=VP8,payload=%1,clock-rate=90000").arg(vp8Payload);
        GstCaps *prefs = gst_caps_from_string(caps.toUtf8().constData());
        g_object_set(transceiver, "codec-preferences", prefs, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                     nullptr);
        gst_caps_unref(prefs);
        gst_object_unref(transceiver);
    }
    // The encoder starts before the capture, so the capture never pushes into a bin that is not
    // running yet.
    gst_element_sync_state_with_parent(bin);
    gst_element_sync_state_with_parent(track->bin());
    m_senders.push_back(std::move(sender));
    return {};
}

// Mutes by dropping at the final valve: the encoder keeps running, so unmuting resumes without
// restarting it.
void RoomPeer::setTrackSending(const QString &trackId, bool sending)
{
    for (const auto &s : m_senders)
        if (s->trackId == trackId && s->valve)
            g_object_set(s->valve, "drop", !sending, nullptr);
}

// Stops pictures before the video encoder; audio senders have no encode valve, so this does
// nothing for them.
void RoomPeer::setTrackEncoding(const QString &trackId, bool encoding)
{
    for (const auto &s : m_senders)
        if (s->trackId == trackId && s->encodeValve)
            g_object_set(s->encodeValve, "drop", !encoding, nullptr);
}

// An m-line index that webrtcbin has not assigned yet (G_MAXUINT) is passed on as -1; withTrackIds
// writes each sender's stream and track ids into the SDP.
QString RoomPeer::withMediaMsid(const QString &sdp) const
{
    std::vector<SentTrack> sent;
    for (const auto &s : m_senders) {
        guint line = G_MAXUINT;
        if (s->transceiver)
            g_object_get(s->transceiver, "mlineindex", &line, nullptr);
        sent.push_back(SentTrack{line == G_MAXUINT ? -1 : int(line), s->kind, s->streamId, s->trackId});
    }
    return withTrackIds(sdp, sent);
}

// Parses the SDP, emits the webrtcbin signal with a promise bound to a new step and awaits it;
// returns empty on success. It takes no turn, so callers must already hold one.
QCoro::Task<QString> RoomPeer::setDescription(const char *signal, int type, const QString &sdp)
{
    GstSDPMessage *message = nullptr;
    if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK || !message) {
        if (message)
            gst_sdp_message_free(message);
        co_return QStringLiteral("the session description cannot be read");
    }
    GstWebRTCSessionDescription *desc = gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    auto step = m_waits.newStep();
    GstPromise *promise = gst::newPromise(m_taps, step, {});
    g_signal_emit_by_name(m_webrtc, signal, desc, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    auto done = co_await gst::wait(step);
    co_return done->error;
}

QCoro::Task<SdpResult> RoomPeer::createOffer()
{
    if (!m_unusable.isEmpty() || m_closed)
        co_return SdpResult{{}, m_closed ? QStringLiteral("the connection is closed") : m_unusable};
    // takeTurn yields false once close() has failed the waits; the Turn object is kept for the
    // rest of the coroutine.
    const bool alive = co_await m_waits.takeTurn();
    if (!alive)
        co_return SdpResult{{}, QStringLiteral("the connection is closed")};
    gst::Waits::Turn turn(m_waits);
    auto step = m_waits.newStep();
    GstPromise *promise = gst::newPromise(m_taps, step, QStringLiteral("offer"));
    g_signal_emit_by_name(m_webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
    auto offer = co_await gst::wait(step);
    if (!offer->error.isEmpty())
        co_return SdpResult{{}, offer->error};
    // The local description is set with the plain offer; only the copy returned to the caller gets
    // the track ids.
    const QString error = co_await setDescription("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offer->text);
    if (!error.isEmpty())
        co_return SdpResult{{}, error};
    // Kept so gathered candidates can be given the mid of their m-line.
    m_localMids = midsOf(offer->text);
    co_return SdpResult{withMediaMsid(offer->text), {}};
}

QCoro::Task<QString> RoomPeer::applyAnswer(QString sdp)
{
    if (!m_unusable.isEmpty() || m_closed)
        co_return m_closed ? QStringLiteral("the connection is closed") : m_unusable;
    const bool alive = co_await m_waits.takeTurn();
    if (!alive)
        co_return QStringLiteral("the connection is closed");
    gst::Waits::Turn turn(m_waits);
    // Only an accepted answer records the remote mids and releases the candidates queued before
    // it.
    const QString error = co_await setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, sdp);
    if (error.isEmpty()) {
        m_remoteMids = midsOf(sdp);
        m_remoteKnown = true;
        flushCandidates();
    }
    co_return error;
}

QCoro::Task<SdpResult> RoomPeer::answerOffer(QString sdp)
{
    if (!m_unusable.isEmpty() || m_closed)
        co_return SdpResult{{}, m_closed ? QStringLiteral("the connection is closed") : m_unusable};
    const bool alive = co_await m_waits.takeTurn();
    if (!alive)
        co_return SdpResult{{}, QStringLiteral("the connection is closed")};
    gst::Waits::Turn turn(m_waits);
    // The description set is the offer passed through onlyWhatWeReceive, while the mids are read
    // from the offer as the server sent it.
    QString error = co_await setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, onlyWhatWeReceive(sdp));
    if (!error.isEmpty())
        co_return SdpResult{{}, error};
    m_remoteMids = midsOf(sdp);
    m_remoteLite = sdp.contains(QLatin1String("a=ice-lite"));
    m_remoteKnown = true;
    auto step = m_waits.newStep();
    GstPromise *promise = gst::newPromise(m_taps, step, QStringLiteral("answer"));
    g_signal_emit_by_name(m_webrtc, "create-answer", nullptr, promise);
    gst_promise_unref(promise);
    auto answer = co_await gst::wait(step);
    if (!answer->error.isEmpty())
        co_return SdpResult{{}, answer->error};
    error = co_await setDescription("set-local-description", GST_WEBRTC_SDP_TYPE_ANSWER, answer->text);
    if (!error.isEmpty())
        co_return SdpResult{{}, error};
    m_localMids = midsOf(answer->text);
    // The role is taken after the local answer and before queued candidates are applied.
    takeControllingRole();
    flushCandidates();
    co_return SdpResult{answer->text, {}};
}

void RoomPeer::takeControllingRole()
{
    // An ICE-lite server never nominates a pair: the full agent (we) must,
    // so we stay controlling on the connection we answer too.
    if (!m_remoteLite)
        return;
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    // Without an "agent" property the role is left as it is.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
        GObject *agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        if (agent) {
            g_object_set(agent, "controlling-mode", TRUE, nullptr);
            g_object_unref(agent);
        }
    }
    gst_object_unref(ice);
}

void RoomPeer::addIceCandidate(const IceCandidate &candidate)
{
    if (m_closed || !m_unusable.isEmpty())
        return;
    // Until a remote description is known, at most 256 candidates are held; further ones are
    // dropped.
    if (!m_remoteKnown) {
        if (m_pendingCandidates.size() < 256)
            m_pendingCandidates.push_back(candidate);
        return;
    }
    // A known mid wins over sdpMLineIndex: mid "1" at position 1 of the remote mids gives index 1
    // even if the index says 0; a negative index falls back to 0.
    int index = candidate.sdpMLineIndex;
    if (const int byMid = m_remoteMids.indexOf(candidate.sdpMid); !candidate.sdpMid.isEmpty() && byMid >= 0)
        index = byMid;
    if (index < 0)
        index = 0;
    const QString line = candidateFrom(candidate.candidate);
    if (line.isEmpty())
        return; // the end of the far side's candidates
    g_signal_emit_by_name(m_webrtc, "add-ice-candidate", guint(index), line.toUtf8().constData());
}

void RoomPeer::flushCandidates()
{
    // The list is emptied before the replay; with m_remoteKnown now set, none is queued again.
    const auto pending = std::exchange(m_pendingCandidates, {});
    for (const IceCandidate &c : pending)
        addIceCandidate(c);
}

// Forwards our own candidates; the mid comes from the local description, and an index outside it
// gives an empty mid.
void RoomPeer::candidateGathered(int mlineIndex, const QString &candidate)
{
    if (m_closed || candidate.isEmpty() || !onCandidate)
        return;
    IceCandidate c;
    c.candidate = candidateFrom(candidate);
    c.sdpMLineIndex = mlineIndex;
    c.sdpMid = mlineIndex >= 0 && mlineIndex < m_localMids.size() ? m_localMids.at(mlineIndex) : QString();
    onCandidate(c);
}

// Takes over the reference to the receiving branch; once closed it is dropped at once.
void RoomPeer::trackReceived(const ReceivedTrack &track, GstElement *branch)
{
    if (m_closed) {
        gst_object_unref(branch);
        return;
    }
    m_receivers.push_back(branch);
    if (onTrack)
        onTrack(track);
}

void RoomPeer::iceStateChanged(int state)
{
    // The names follow the order of GstWebRTCICEConnectionState; any other value reads "unknown".
    static const char *names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
    m_iceState = state >= 0 && state < 7 ? QString::fromLatin1(names[state]) : QStringLiteral("unknown");
    if (onIceStateChanged)
        onIceStateChanged(m_iceState);
    if (m_iceState == QLatin1String("failed"))
        pipelineFailed(QStringLiteral("ICE failed"));
}

// Reports a failure once; later failures, and any after close(), are ignored.
void RoomPeer::pipelineFailed(const QString &reason)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    qCWarning(lcRoomMedia).noquote() << "room connection failed:" << reason;
    if (onFailure)
        onFailure(reason);
}

// Cutting the link first stops callbacks reaching this object; failing the waits resumes every
// awaiting coroutine with an error before the pipeline stops and the held references are released.
void RoomPeer::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_link->cut();
    m_waits.failAll(QStringLiteral("the connection is closed"));
    if (m_webrtc) {
        for (const unsigned long id : m_handlers)
            g_signal_handler_disconnect(m_webrtc, id);
    }
    if (m_pipeline) {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst::stopPipeline(m_pipeline);
    }
    for (const auto &s : m_senders) {
        if (s->valve)
            gst_object_unref(s->valve);
        if (s->encodeValve)
            gst_object_unref(s->encodeValve);
        if (s->transceiver)
            gst_object_unref(s->transceiver);
        // The capture leaves with the pipeline; stopping the track closes it.
        if (s->track && s->track->bin() && m_pipeline)
            gst_bin_remove(GST_BIN(m_pipeline), s->track->bin());
    }
    m_senders.clear();
    for (GstElement *branch : m_receivers)
        gst_object_unref(branch);
    m_receivers.clear();
    // The pipeline goes last, after the senders' elements and the receivers' branches are
    // released.
    if (m_pipeline)
        gst_object_unref(m_pipeline);
    m_pipeline = m_webrtc = nullptr;
}

} // namespace tellwick::rooms
