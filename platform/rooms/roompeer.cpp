#include "rooms/roompeer.h"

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

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <set>
#include <QUrl>

Q_LOGGING_CATEGORY(lcRoomMedia, "tellwick.rooms.media")

namespace tellwick::rooms {

namespace {

constexpr int opusPayload = 111;
constexpr int vp8Payload = 96;
constexpr guint jitterLatencyMs = 60;
const QString picturesName = QStringLiteral("pictures");

// What GStreamer's threads hold of a connection: the way to the UI thread.
struct PeerTaps
{
    gst::UiLinkPtr link;
    RoomPeer *owner = nullptr; // touched only in work posted through link
    GstElement *pipeline = nullptr; // valid while callbacks can run
    // Where received sound goes: the mixer in front of the playback, or
    // (without one) a playback sink of its own per track.
    GstElement *mixer = nullptr;
    QString audioSink;
    std::shared_ptr<gst::AudioRoute> audioRoute;
};

using PeerTapsPtr = std::shared_ptr<PeerTaps>;
PeerTapsPtr &tapsOf(gpointer data) { return *static_cast<PeerTapsPtr *>(data); }
gpointer newRef(const PeerTapsPtr &taps) { return new PeerTapsPtr(taps); }
void dropRef(gpointer data, GClosure *) { delete static_cast<PeerTapsPtr *>(data); }
void dropRefNotify(gpointer data) { delete static_cast<PeerTapsPtr *>(data); }

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    const QString text = QString::fromUtf8(candidate);
    taps->link->post([taps, mline, text] { taps->owner->candidateGathered(int(mline), text); });
}

void onIceState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    taps->link->post([taps, state] { taps->owner->iceStateChanged(int(state)); });
}

// The stream id a received pad carries ("<participant sid>|<track sid>"),
// from the pad or else from the offer's m-section of its transceiver.
QString remoteMsid(GstPad *pad)
{
    QString msid;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "msid")) {
        gchar *value = nullptr;
        g_object_get(pad, "msid", &value, nullptr);
        msid = QString::fromUtf8(value);
        g_free(value);
    }
    return msid;
}

// A received stream gets its decode branch at once, on the streaming thread
// (data is already flowing); the track reaches the connection on the UI thread.
void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString encoding;
    if (caps && !gst_caps_is_empty(caps))
        encoding = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name")).toUpper();
    if (caps)
        gst_caps_unref(caps);

    ReceivedTrack track;
    const QString msid = remoteMsid(pad);
    track.participantSid = msid.section(QLatin1Char('|'), 0, 0);
    track.trackSid = msid.section(QLatin1Char('|'), 1);
    if (track.trackSid.isEmpty()) {
        // No stream id: the transceiver's mid stands for the track.
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gchar *mid = nullptr;
            g_object_get(transceiver, "mid", &mid, nullptr);
            track.trackSid = QStringLiteral("mid:") + QString::fromUtf8(mid);
            g_free(mid);
            gst_object_unref(transceiver);
        }
    }

    QString description;
    if (encoding == QLatin1String("OPUS")) {
        track.kind = QStringLiteral("audio");
        description = QStringLiteral("rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! volume name=gate");
        if (!taps->mixer)
            description += QStringLiteral(" ! ") + taps->audioSink;
    } else if (encoding == QLatin1String("VP8")) {
        track.kind = QStringLiteral("video");
        description = QStringLiteral("queue ! rtpvp8depay ! vp8dec ! valve name=gate ! ") + gst::pictureSinkDescription(picturesName);
    } else {
        description = QStringLiteral("fakesink sync=false async=false");
    }
    QString reason;
    GstElement *branch = gst::parseBin(description, &reason);
    if (!branch) {
        taps->link->post([encoding, reason] {
            qCWarning(lcRoomMedia).noquote() << "cannot play the received" << encoding << "track:" << reason;
        });
        return;
    }
    std::shared_ptr<gst::FrameMailbox> pictures;
    if (track.kind == QLatin1String("video")) {
        track.frames = std::make_shared<VideoFrames>();
        pictures = std::make_shared<gst::FrameMailbox>(taps->link);
        gst::attachPictureSink(branch, picturesName, pictures);
    }
    if (track.kind == QLatin1String("audio") && !taps->mixer && taps->audioRoute)
        taps->audioRoute->adopt(branch);
    gst_bin_add(GST_BIN(taps->pipeline), branch);
    if (track.kind == QLatin1String("audio") && taps->mixer) {
        // The mixer sits in the playback's bin: linking ghosts the way there.
        if (!gst_element_link_pads(branch, "src", taps->mixer, nullptr)) {
            taps->link->post([] { qCWarning(lcRoomMedia) << "cannot mix a received sound into the playback"; });
            // Unlinked, it would stop the whole transport: drop it instead.
            GstElement *drop = gst_element_factory_make("fakesink", nullptr);
            g_object_set(drop, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(taps->pipeline), drop);
            gst_element_link(branch, drop);
            gst_element_sync_state_with_parent(drop);
        }
    }
    gst_element_sync_state_with_parent(branch);
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (linked != GST_PAD_LINK_OK || track.kind.isEmpty()) {
        if (linked != GST_PAD_LINK_OK)
            taps->link->post([encoding] { qCWarning(lcRoomMedia).noquote() << "cannot link the received" << encoding << "track"; });
        return;
    }
    auto *held = GST_ELEMENT(gst_object_ref(branch));
    taps->link->post([taps, track, held, pictures] {
        if (pictures)
            pictures->setTarget(track.frames);
        taps->owner->trackReceived(track, held);
    });
}

GstBusSyncReply onBusMessage(GstBus *, GstMessage *msg, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *err = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(msg, &err, &debug);
        const QString text = QString::fromUtf8(err ? err->message : "media error") + QStringLiteral(" (")
            + QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))) + QStringLiteral(": ") + QString::fromUtf8(debug).right(200)
            + QLatin1Char(')');
        g_clear_error(&err);
        g_free(debug);
        taps->link->post([taps, text] { taps->owner->pipelineFailed(text); });
    }
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

QString candidateFrom(const QString &line)
{
    // webrtcbin gives "candidate:..." lines; some senders prefix "a=".
    return line.startsWith(QLatin1String("a=")) ? line.mid(2) : line;
}

QStringList midsOf(const QString &sdp)
{
    QStringList mids;
    int section = -1;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            ++section;
            mids << QString();
        } else if (section >= 0 && line.startsWith(QLatin1String("a=mid:"))) {
            mids[section] = line.mid(6);
        }
    }
    return mids;
}

// The server's offer with only what we receive: Opus for sound and VP8 for
// pictures. webrtcbin answers with one codec a section anyway, but it sets
// up repair and redundancy decoders for everything offered (RED, ULPFEC,
// RTX), and the ones it cannot match to a transceiver leave a received
// stream unlinked, which stops the whole transport.
QString onlyWhatWeReceive(const QString &sdp)
{
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QStringList out;
    QSet<QString> keep; // payload types of the current section
    QSet<QString> dropSsrc;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1String("m="))) {
            keep.clear();
            dropSsrc.clear();
            // The section's payload types we keep, from its rtpmap lines.
            for (int j = i + 1; j < lines.size() && !lines.at(j).startsWith(QLatin1String("m=")); ++j) {
                const QString &a = lines.at(j);
                if (!a.startsWith(QLatin1String("a=rtpmap:")))
                    continue;
                const QString pt = a.mid(9).section(QLatin1Char(' '), 0, 0);
                const QString codec = a.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0).toUpper();
                if (codec == QLatin1String("OPUS") || codec == QLatin1String("VP8"))
                    keep.insert(pt);
            }
            for (int j = i + 1; j < lines.size() && !lines.at(j).startsWith(QLatin1String("m=")); ++j)
                if (lines.at(j).startsWith(QLatin1String("a=ssrc-group:FID ")))
                    dropSsrc.insert(lines.at(j).section(QLatin1Char(' '), 2, 2)); // the repair stream
            const QStringList parts = line.split(QLatin1Char(' '));
            QStringList head = parts.mid(0, 3);
            for (const QString &pt : parts.mid(3))
                if (keep.contains(pt))
                    head << pt;
            if (head.size() == 3 && parts.size() > 3)
                head << parts.at(3); // nothing we speak: keep it valid, we refuse it anyway
            out << head.join(QLatin1Char(' '));
            continue;
        }
        const auto payloadOf = [&line](int prefix) { return line.mid(prefix).section(QLatin1Char(' '), 0, 0); };
        if (line.startsWith(QLatin1String("a=rtpmap:")) && !keep.contains(payloadOf(9)))
            continue;
        if (line.startsWith(QLatin1String("a=fmtp:")) && !keep.contains(payloadOf(7)))
            continue;
        if (line.startsWith(QLatin1String("a=rtcp-fb:")) && !keep.contains(payloadOf(10)) && payloadOf(10) != QLatin1String("*"))
            continue;
        if (line.startsWith(QLatin1String("a=ssrc-group:")))
            continue;
        if (line.startsWith(QLatin1String("a=ssrc:")) && dropSsrc.contains(line.mid(7).section(QLatin1Char(' '), 0, 0)))
            continue;
        out << line;
    }
    return out.join(QStringLiteral("\r\n"));
}

QString turnUri(const QString &url, const IceServer &server)
{
    // webrtcbin takes turn(s)://user:password@host:port.
    const QString scheme = url.section(QLatin1Char(':'), 0, 0);
    QString rest = url.section(QLatin1Char(':'), 1).section(QLatin1Char('?'), 0, 0);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    return scheme + QStringLiteral("://") + QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':')
        + QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') + rest;
}

} // namespace

QString IceCandidate::toJson() const
{
    QJsonObject o{{QStringLiteral("candidate"), candidate},
                  {QStringLiteral("sdpMid"), sdpMid},
                  {QStringLiteral("sdpMLineIndex"), sdpMLineIndex}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<IceCandidate> IceCandidate::fromJson(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject() || !doc.object().value(QStringLiteral("candidate")).isString())
        return std::nullopt;
    const QJsonObject o = doc.object();
    IceCandidate c;
    c.candidate = o.value(QStringLiteral("candidate")).toString();
    c.sdpMid = o.value(QStringLiteral("sdpMid")).toString();
    c.sdpMLineIndex = o.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
    return c;
}

struct RoomPeer::Sender
{
    QString trackId;
    QString streamId;
    QString kind;
    QString transceiverName;
    std::shared_ptr<gst::LocalTrack> track;
    GstElement *bin = nullptr; // the encoder bin
    GstElement *valve = nullptr; // drops what is sent while muted
    GstElement *encodeValve = nullptr; // drops pictures before the encoder
    GstWebRTCRTPTransceiver *transceiver = nullptr; // held
};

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
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", jitterLatencyMs, nullptr);
    for (const IceServer &server : m_options.iceServers) {
        for (const QString &url : server.urls) {
            if (url.startsWith(QLatin1String("stun:"))) {
                const QString uri = QStringLiteral("stun://") + url.mid(5).section(QLatin1Char('?'), 0, 0);
                g_object_set(m_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
            } else if (url.startsWith(QLatin1String("turn:")) || url.startsWith(QLatin1String("turns:"))) {
                gboolean added = FALSE;
                g_signal_emit_by_name(m_webrtc, "add-turn-server", turnUri(url, server).toUtf8().constData(), &added);
            }
        }
    }
    gst_bin_add(GST_BIN(m_pipeline), m_webrtc);

    GstWebRTCICE *ice = nullptr;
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

    auto taps = std::make_shared<PeerTaps>();
    taps->link = m_link;
    taps->owner = this;
    taps->pipeline = m_pipeline;
    taps->audioSink = m_options.audioSink;
    taps->audioRoute = m_options.audioRoute;
    if (!m_options.echoProbe.isEmpty()) {
        // One playback for everyone's sound, tapped for echo cancellation.
        QString error;
        GstElement *playback = gst::parseBin(QStringLiteral("audiomixer name=mix ! audioconvert ! audioresample ! "
                                                            "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                                            "webrtcechoprobe name=%1 ! audioconvert ! ")
                                                 .arg(m_options.echoProbe)
                                                 + m_options.audioSink,
                                             &error);
        if (playback) {
            gst_bin_add(GST_BIN(m_pipeline), playback);
            taps->mixer = gst_bin_get_by_name(GST_BIN(playback), "mix");
            gst_object_unref(taps->mixer); // the pipeline holds it
            if (m_options.audioRoute)
                m_options.audioRoute->adopt(playback);
        } else {
            qCWarning(lcRoomMedia).noquote() << "no shared playback for the room:" << error;
        }
    }
    m_handlers.push_back(g_signal_connect_data(m_webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), newRef(taps),
                                               dropRef, GConnectFlags(0)));
    m_handlers.push_back(
        g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(onPadAdded), newRef(taps), dropRef, GConnectFlags(0)));
    m_handlers.push_back(g_signal_connect_data(m_webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState),
                                               newRef(taps), dropRef, GConnectFlags(0)));
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, newRef(taps), dropRefNotify);
    gst_object_unref(bus);

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        m_unusable = QStringLiteral("the media pipeline cannot start");
}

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
    const quint32 ssrc = QRandomGenerator::global()->generate();
    QString description;
    if (audio) {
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
    if (!audio) {
        auto preview = std::make_shared<gst::FrameMailbox>(m_link);
        gst::attachPictureSink(bin, QStringLiteral("preview"), preview);
        preview->setTarget(track->frames());
    }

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
    g_object_set(sink, "msid", streamId.toUtf8().constData(), nullptr);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    gst_object_unref(sink);
    if (transceiver) {
        sender->transceiverName = QString::fromUtf8(GST_OBJECT_NAME(transceiver));
        sender->transceiver = GST_WEBRTC_RTP_TRANSCEIVER(gst_object_ref(transceiver));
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
    gst_element_sync_state_with_parent(bin);
    gst_element_sync_state_with_parent(track->bin());
    m_senders.push_back(std::move(sender));
    return {};
}

void RoomPeer::setTrackSending(const QString &trackId, bool sending)
{
    for (const auto &s : m_senders)
        if (s->trackId == trackId && s->valve)
            g_object_set(s->valve, "drop", !sending, nullptr);
}

void RoomPeer::setTrackEncoding(const QString &trackId, bool encoding)
{
    for (const auto &s : m_senders)
        if (s->trackId == trackId && s->encodeValve)
            g_object_set(s->encodeValve, "drop", !encoding, nullptr);
}

QString RoomPeer::withMediaMsid(const QString &sdp) const
{
    // webrtcbin names a sent track after its transceiver, and only beside
    // its SSRCs once media flows: each of our sections says its stream and
    // track (the id the server was told when the track was added) in an
    // a=msid line, and on its SSRC lines too. Sections are found by their
    // transceiver's m-line.
    std::map<int, const Sender *> byLine;
    for (const auto &s : m_senders) {
        guint line = G_MAXUINT;
        if (s->transceiver)
            g_object_get(s->transceiver, "mlineindex", &line, nullptr);
        if (line != G_MAXUINT)
            byLine[int(line)] = s.get();
    }
    static const QRegularExpression ssrcMsid(QStringLiteral("^a=ssrc:(\\d+) msid:.*$"));
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QStringList out;
    int section = -1;
    const Sender *current = nullptr;
    std::set<const Sender *> used;
    for (const auto &[line, sender] : byLine)
        used.insert(sender);
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("m="))) {
            ++section;
            const auto it = byLine.find(section);
            current = it == byLine.end() ? nullptr : it->second;
            if (!current) {
                // A transceiver without its m-line yet: the first of the kind.
                const QString kind = line.mid(2).section(QLatin1Char(' '), 0, 0);
                for (const auto &s : m_senders)
                    if (!current && s->kind == kind && !used.count(s.get()))
                        current = s.get();
                used.insert(current);
            }
            out << line;
            if (current)
                out << QStringLiteral("a=msid:%1 %2").arg(current->streamId, current->trackId);
            continue;
        }
        if (current && line.startsWith(QLatin1String("a=msid:")))
            continue; // ours is at the top of the section
        if (current) {
            const auto m = ssrcMsid.match(line);
            if (m.hasMatch()) {
                out << QStringLiteral("a=ssrc:%1 msid:%2 %3").arg(m.captured(1), current->streamId, current->trackId);
                continue;
            }
        }
        out << line;
    }
    return out.join(QStringLiteral("\r\n"));
}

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
    const QString error = co_await setDescription("set-local-description", GST_WEBRTC_SDP_TYPE_OFFER, offer->text);
    if (!error.isEmpty())
        co_return SdpResult{{}, error};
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
    if (!m_remoteKnown) {
        if (m_pendingCandidates.size() < 256)
            m_pendingCandidates.push_back(candidate);
        return;
    }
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
    const auto pending = std::exchange(m_pendingCandidates, {});
    for (const IceCandidate &c : pending)
        addIceCandidate(c);
}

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
    static const char *names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
    m_iceState = state >= 0 && state < 7 ? QString::fromLatin1(names[state]) : QStringLiteral("unknown");
    if (onIceStateChanged)
        onIceStateChanged(m_iceState);
    if (m_iceState == QLatin1String("failed"))
        pipelineFailed(QStringLiteral("ICE failed"));
}

void RoomPeer::pipelineFailed(const QString &reason)
{
    if (m_closed || m_failed)
        return;
    m_failed = true;
    qCWarning(lcRoomMedia).noquote() << "room connection failed:" << reason;
    if (onFailure)
        onFailure(reason);
}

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
    if (m_pipeline)
        gst_object_unref(m_pipeline);
    m_pipeline = m_webrtc = nullptr;
}

} // namespace tellwick::rooms
