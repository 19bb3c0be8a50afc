/*
 * Runs one peer connection on a GStreamer pipeline that is built at construction unless the engine
 * is unusable. addTrack links capture bins into per-kind senders. Callbacks such as onRemotePad,
 * onLevel and onIceState run on the UI thread through m_link. m_taps is shared with pipeline
 * callbacks and read under its mutex. close stops tones, fails pending waits and stops the
 * pipeline. The destructor cuts the link and frees the pipeline only if it stopped.
 */
#include "media/gst/gstpeerconnection.h"

#include "media/gst/gstbins.h"
#include "media/gst/gstcallbacks.h"
#include "media/gst/gstreceive.h"
#include "media/gst/gststats.h"
#include "media/gst/gsttracks.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <malloc.h>

#include <QLoggingCategory>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace tellwick::gst {

GstPeerConnection::GstPeerConnection(PeerSettings settings)
    : m_settings(std::move(settings))
    , m_link(UiLink::create(&m_receiver))
    , m_taps(std::make_shared<Taps>())
    , m_waits(m_link)
{
    // The taps carry what pipeline callbacks need: the link back to the UI thread, this
    // connection, and the playback sink and route.
    m_taps->link = m_link;
    m_taps->owner = this;
    m_taps->audioSink = m_settings.audioSink;
    m_taps->audioRoute = m_settings.audioRoute;
    m_unusable = m_settings.unusable;
    // Without a pipeline, the methods check m_unusable and return it or do nothing.
    if (m_unusable.isEmpty())
        buildPipeline();
}

GstPeerConnection::~GstPeerConnection()
{
    *m_alive = false;
    // The link is cut first so that nothing posted from streaming threads reaches this object.
    // m_alive going false tells a suspended getStats that the connection is gone.
    m_link->cut();
    // close records in m_pipelineStopped whether the pipeline stopped, and that decides below
    // whether it is freed.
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

void GstPeerConnection::addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream)
{
    // A null track is ignored, and so is any track after close or when the engine cannot run.
    if (!track || m_closed || !m_unusable.isEmpty())
        return;
    auto local = std::dynamic_pointer_cast<LocalTrack>(track);
    if (!local || !local->bin()) {
        qCWarning(lcMedia).noquote() << "cannot send track" << track->id() << ": not a live capture of this engine";
        return;
    }
    const bool audio = local->kind() == QLatin1String("audio");
    QString error;
    // Senders are built lazily, one per kind, when the first track of that kind arrives.
    if (audio && !m_audioSender && !buildAudioSender(&error)) {
        qCWarning(lcMedia).noquote() << "cannot send audio:" << error;
        return;
    }
    if (!audio && !m_videoSender && !buildVideoSender(&error)) {
        qCWarning(lcMedia).noquote() << "cannot send video:" << error;
        return;
    }
    GstPad *sink = gst_element_get_static_pad(audio ? m_audioSender : m_videoSender, "sink");
    // Each sender takes one track, so a linked sink pad means this kind is already being sent.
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
        // The bin is removed again so the pipeline keeps no unlinked source.
        gst_bin_remove(GST_BIN(m_pipeline), bin);
        qCWarning(lcMedia).noquote() << "cannot link track" << local->id();
        return;
    }
    // The pipeline may already be running, and without this the new bin would stay in its initial
    // state.
    gst_element_sync_state_with_parent(bin);
    if (!audio && m_preview)
        m_preview->setTarget(local->frames());
    m_senders.push_back(track);
    // Each stream is recorded once, however many of its tracks are added.
    if (stream && std::find(m_localStreams.begin(), m_localStreams.end(), stream) == m_localStreams.end())
        m_localStreams.push_back(stream);
}

std::vector<std::shared_ptr<MediaTrack>> GstPeerConnection::senders(QString *error) const
{
    // The sender list is returned even when the engine is unusable; the error is written only in
    // that case.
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
    // Tones need a live audio sender, and push also refuses other characters, a missing source and
    // a missing payload type.
    return sendingAudio && m_tones.push(tone);
}

QCoro::Task<StatsResult> GstPeerConnection::getStats()
{
    if (!m_unusable.isEmpty())
        co_return StatsResult{{}, m_unusable};
    if (m_closed)
        co_return StatsResult{{}, closedText};
    // The flag is copied before suspending, because after co_await this object may be gone and
    // only the shared flag can tell.
    auto alive = m_alive;
    const auto statsStep = promiseStep("get-stats", QStringLiteral("stats"), QString(), 0);
    const auto got = co_await wait(statsStep);
    if (!*alive)
        co_return StatsResult{{}, closedText};
    if (!got->error.isEmpty())
        co_return StatsResult{{}, QStringLiteral("statistics unavailable: ") + got->error};
    std::vector<StatsReport> reports = got->stats;
    // webrtcbin's reports gain video figures from the taps and audio levels from the level
    // callbacks.
    addVideoFigures(reports, *m_taps, monotonicMs());
    addAudioLevels(reports, m_remoteAudioLevel, m_senders);
    co_return StatsResult{std::move(reports), {}};
}

quint64 GstPeerConnection::receivedPackets(int payloadType) const
{
    // The counts are written from streaming threads; a payload type never seen gives 0.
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
    // The value is true when there is no pipeline or when stopPipeline reports that it stopped.
    m_pipelineStopped = !m_pipeline || stopPipeline(m_pipeline);
    if (!m_pipelineStopped)
        qCWarning(lcMedia).noquote() << "the media pipeline did not stop; it is kept rather than freed while running";
}

void GstPeerConnection::fail(const QString &reason)
{
    // Only the first failure counts: close sets m_closed, so a later fail is neither logged nor
    // reported.
    if (m_closed)
        return;
    qCWarning(lcMedia).noquote() << "peer connection failed:" << reason;
    nativeLog(NativeLogEvent::Error, QStringLiteral("peer connection failed: ") + reason);
    close();
    // The handler is copied before it runs, so it stays valid even if it replaces m_onFailure.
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
    // Tracks are numbered in arrival order: a first audio pad gives "remote-audio-1", and a video
    // pad after it gives "remote-video-2".
    const QString id = QStringLiteral("remote-%1-%2").arg(kind).arg(m_remoteStream->tracks().size() + 1);
    std::shared_ptr<VideoFrames> frames;
    if (pictures) {
        frames = std::make_shared<VideoFrames>();
        pictures->setTarget(frames);
    }
    m_remoteStream->addTrack(std::make_shared<RemoteTrack>(kind, id, branch, std::move(frames)));
    // The handler gets the same stream again on every new pad.
    if (auto handler = m_onRemote)
        handler(m_remoteStream);
}

void GstPeerConnection::onLevel(const QString &element, double peak)
{
    // The received sound has one level element; any other name is matched against each sender's
    // level name.
    if (element == remoteLevelName) {
        m_remoteAudioLevel = peak;
        return;
    }
    for (const auto &t : m_senders)
        if (auto local = std::dynamic_pointer_cast<LocalTrack>(t); local && local->levelName() == element)
            local->setAudioLevel(peak);
}

void GstPeerConnection::onIceState(int state)
{
    static const char *const names[] = {"new", "checking", "connected", "completed", "failed", "disconnected", "closed"};
    // States outside 0–6 are logged as unknown, and the failed state closes the connection through
    // fail.
    m_iceState = state >= 0 && state < 7 ? QString::fromLatin1(names[state]) : QStringLiteral("unknown");
    nativeLog(NativeLogEvent::Info, QStringLiteral("ICE connection state: ") + m_iceState);
    if (state == GST_WEBRTC_ICE_CONNECTION_STATE_FAILED)
        fail(QStringLiteral("ICE failed: no working path to the peer"));
}

} // namespace tellwick::gst
