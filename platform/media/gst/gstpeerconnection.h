#pragma once

#include "media/gst/gstcodecs.h"
#include "media/gst/gstdtmf.h"
#include "media/gst/gsttaps.h"
#include "media/gst/gstwaits.h"
#include "media/gst/uithread.h"
#include "media/mediaengine.h"
#include "media/peerconnection.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace tellwick::gst {

class LocalTrack;
class RemoteTrack;

// How a peer connection is built; the backend fills it in.
struct PeerSettings
{
    // Playback of received audio: a sink description ("pulsesink", "fakesink ...").
    QString audioSink = QStringLiteral("pulsesink");
    // The output chosen for all calls, which the playback sink follows; may be null.
    std::shared_ptr<AudioRoute> audioRoute;
    // ICE on 127.0.0.1 over UDP only (tests: no other interface answers).
    bool loopbackOnly = false;
    // ICE on 127.0.0.1 (UDP and TCP) instead of the interfaces libnice picks
    // (which never include loopback): for a service on this machine, whose
    // media relay listens on loopback.
    bool localService = false;
    // Set when the engine cannot run: every operation fails with it.
    QString unusable;
    // Where the engine's own diagnostics go (the native log); may be empty.
    std::function<void(const NativeLogEvent &)> nativeLog;
};

// A WebRTC peer connection on webrtcbin (unified plan, bundle-policy
// max-compat, ICE transport policy all, no ICE servers). Offers list Opus,
// G.722, PCMU and PCMA (gstcodecs.h); audio is sent in the codec the
// offer-answer exchange settles, with RFC 4733 telephone events; hold drops what is sent with a valve,
// keeping the transceivers sendrecv (webrtcbin cannot renegotiate
// directions): the directions the peer sees are written into the SDP only.
// Everything here runs on the UI thread; GStreamer's callbacks reach it
// through the connection's UiLink (gstcallbacks.h).
//
// Its parts by file: gstpeerconnection.cpp (its life, tracks, tones,
// statistics, what the callbacks deliver), gstpeerpipeline.cpp (the
// pipeline, sender bins, payload types, hold valves), gstpeernegotiation.cpp
// (offers and answers, ICE gathering).
class GstPeerConnection final : public PeerConnection
{
public:
    explicit GstPeerConnection(PeerSettings settings);
    ~GstPeerConnection() override;

    QCoro::Task<SdpResult> createOffer() override;
    QCoro::Task<SdpResult> answerOffer(QString remoteOffer) override;
    QCoro::Task<QString> applyAnswer(QString remoteAnswer) override;

    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) override;
    std::vector<std::shared_ptr<MediaTrack>> senders(QString *error = nullptr) const override;
    std::vector<std::shared_ptr<MediaStream>> localStreams() const override { return m_localStreams; }
    std::vector<std::shared_ptr<MediaStream>> remoteStreams() const override;
    void onRemoteStream(std::function<void(std::shared_ptr<MediaStream>)> handler) override;

    bool insertDtmf(QChar tone) override;
    void setSending(bool sending) override;
    QCoro::Task<StatsResult> getStats() override;
    void onFailure(std::function<void(QString reason)> handler) override;
    void close() override;

    // webrtcbin's ICE connection state ("new", "checking", "connected", ...).
    QString iceConnectionState() const { return m_iceState; }
    bool isClosed() const { return m_closed; }
    // Whether a pipeline could be made at all; the reason when not.
    QString unusableReason() const { return m_unusable; }
    // RTP packets received with `payloadType` (telephone events, Opus, ...).
    quint64 receivedPackets(int payloadType) const;
    // The telephone-event payload type negotiated for sending, or -1.
    int telephoneEventPayload() const { return m_tones.payload(); }
    // The RTP encoding name audio is sent with ("OPUS", "PCMU", ...); empty
    // until an offer-answer exchange settles it.
    QString audioCodec() const { return m_sendCodec ? m_sendCodec->encoding : QString(); }

    // What GStreamer's callbacks deliver, on the UI thread through the link.
    void fail(const QString &reason);
    // A received stream's branch; a video branch hands its pictures to `pictures`.
    void onRemotePad(const QString &kind, GstElement *branch, std::shared_ptr<FrameMailbox> pictures);
    void onLevel(const QString &element, double peak);
    void onGatheringState(int state);
    void onIceState(int state);
    void nativeLog(NativeLogEvent::Level level, const QString &message) const;

private:
    static inline const QString closedText = QStringLiteral("the peer connection is closed");
    static inline const QString noCommonCodecText =
        QStringLiteral("the peer's offer has no audio codec we speak (Opus, G.722, PCMU or PCMA)");

    void buildPipeline();
    bool buildAudioSender(QString *error);
    bool buildVideoSender(QString *error);
    // Adds a sender's bin to the pipeline (its SSRC counted as `kind`) and
    // links it to a new webrtcbin sink pad (kept in `sinkPad` even when the
    // link fails); false with an error when it could not be linked.
    bool attachSender(GstElement *bin, quint32 ssrc, const QString &kind, GstPad *&sinkPad, QString *error);
    void ensureAudioTransceiver();
    void setCodecPreferences(GstPad *pad, const QString &caps);
    void adoptRemoteVideoPayload(const QString &remote);
    // Sends audio as `codec` with payload type `payload` and telephone
    // events at `eventsPayload` (-1: none) from now on; the valve opens with
    // the next applyValves().
    void useAudioCodec(const AudioCodec &codec, int payload, int eventsPayload, int eventsRate);
    // Every codec we speak, for offers and a receive-only transceiver.
    static QString offeredAudioCaps();
    void applyValves();

    // A step settled by the reply to webrtcbin's action `signal`, emitted
    // with the SDP text as a description of `type` (none when null); `field`
    // as for newPromise (gstcallbacks.h).
    std::shared_ptr<Step> promiseStep(const char *signal, const QString &field, const QString &sdp, int type);
    // Settled once ICE gathering is complete, or after a limit.
    std::shared_ptr<Step> gatheringDone();
    QString localDescription() const;
    QString signalingState() const;

    PeerSettings m_settings;
    QObject m_receiver; // the UI-thread end of m_link
    UiLinkPtr m_link;
    std::shared_ptr<Taps> m_taps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    GstElement *m_pipeline = nullptr;
    GstElement *m_webrtc = nullptr;
    GstElement *m_audioValve = nullptr;
    GstElement *m_audioSender = nullptr; // the audio sender bin; tracks link to its "sink"
    GstElement *m_audioPick = nullptr; // the output-selector in front of the encoders
    std::vector<GstElement *> m_audioPays;  // each codec's payloader, as audioCodecs() lists them
    std::vector<GstPad *> m_audioBranches;  // the selector's pad of each codec
    GstElement *m_capsSetter = nullptr;
    GstElement *m_videoValve = nullptr;
    GstElement *m_vp8Pay = nullptr;
    GstElement *m_videoSender = nullptr; // the video sender bin
    std::shared_ptr<FrameMailbox> m_preview; // the sent pictures, to the local track's frames
    GstPad *m_audioSinkPad = nullptr;
    GstPad *m_videoSinkPad = nullptr;
    bool m_recvOnlyAudio = false;
    QString m_unusable;

    std::vector<std::shared_ptr<MediaTrack>> m_senders;
    std::vector<std::shared_ptr<MediaStream>> m_localStreams;
    std::shared_ptr<MediaStream> m_remoteStream;
    double m_remoteAudioLevel = 0; // the received sound's last peak, 0..1
    std::function<void(std::shared_ptr<MediaStream>)> m_onRemote;
    std::function<void(QString)> m_onFailure;

    Waits m_waits;
    std::vector<std::shared_ptr<Step>> m_gatherWaits;

    bool m_sending = true;
    bool m_remoteHolding = false;
    bool m_closed = false;
    bool m_pipelineStopped = true; // false: close() could not bring it to NULL
    QString m_iceState = QStringLiteral("new");
    QString m_lastAnswer;
    const AudioCodec *m_sendCodec = nullptr; // settled by the offer-answer exchange
    int m_audioPayload = -1;
    int m_eventsRate = 48000; // the clock of the telephone events we send
    int m_vp8Payload = 96;

    ToneQueue m_tones;
    std::vector<unsigned long> m_handlers; // webrtcbin signal handler ids
};

} // namespace tellwick::gst
