#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include "media/videoframes.h"

#include <functional>
#include <memory>
#include <vector>

// What the SIP user agent and the call screens ask of the WebRTC engine: local
// capture, peer connections that make and take SDP, and the streams and
// tracks on both sides. The engine behind it is chosen by MediaBackend.
namespace tellwick {

struct MediaDeviceInfo {
    QString deviceId;
    QString kind; // "audioinput", "audiooutput" or "videoinput"
    QString label;
};

struct DeviceListResult {
    bool ok = true;
    QList<MediaDeviceInfo> devices;
    QString error;
};

// One statistics report of a peer connection, in the W3C shape: a type
// ("inbound-rtp", "outbound-rtp", "media-source", "candidate-pair", ...), an
// id, and values under their W3C names ("packetsSent", "bytesReceived",
// "kind", "audioLevel", ...). Any value may be missing.
struct StatsReport
{
    QString type;
    QString id;
    QVariantMap values;
};

struct StatsResult
{
    std::vector<StatsReport> reports;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// One captured or received track. Stopping releases what feeds it (for a
// local track: the microphone or camera).
class MediaTrack
{
public:
    virtual ~MediaTrack() = default;
    virtual QString kind() const = 0; // "audio" or "video"
    virtual QString id() const = 0;
    virtual bool enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void stop() = 0;
    virtual bool stopped() const = 0;
    // A video track's pictures; null for audio and where the engine draws none.
    virtual std::shared_ptr<VideoFrames> frames() const { return nullptr; }
};

class MediaStream
{
public:
    explicit MediaStream(QString id) : m_id(std::move(id)) {}
    const QString &id() const { return m_id; }
    const std::vector<std::shared_ptr<MediaTrack>> &tracks() const { return m_tracks; }
    std::vector<std::shared_ptr<MediaTrack>> audioTracks() const { return ofKind(QStringLiteral("audio")); }
    std::vector<std::shared_ptr<MediaTrack>> videoTracks() const { return ofKind(QStringLiteral("video")); }
    void addTrack(std::shared_ptr<MediaTrack> track) { m_tracks.push_back(std::move(track)); }

private:
    std::vector<std::shared_ptr<MediaTrack>> ofKind(const QString &kind) const
    {
        std::vector<std::shared_ptr<MediaTrack>> out;
        for (const auto &t : m_tracks)
            if (t->kind() == kind)
                out.push_back(t);
        return out;
    }
    QString m_id;
    std::vector<std::shared_ptr<MediaTrack>> m_tracks;
};

// Capture constraints of a call (the same for placing and answering).
struct MediaConstraints
{
    bool audio = true;
    bool echoCancellation = false;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = true;
    // Echo cancellation listens to what plays through the playback tap of
    // this name (a webrtcechoprobe); without one it cannot run.
    QString echoProbe;
    bool video = false;
    // Mandatory video constraints: the camera is captured at this size and rate.
    int minWidth = 640;
    int minHeight = 480;
    int minFrameRate = 30;
    QString facingMode = QStringLiteral("user");
    // Optional: the preferred camera's device id; empty for any camera.
    QString sourceId;
};

struct StreamResult
{
    std::shared_ptr<MediaStream> stream;
    QString error; // empty on success
    bool ok() const { return error.isEmpty() && stream; }
};

struct SdpResult
{
    QString sdp;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// One peer connection of a call. Offers and answers are complete: what they
// return goes into SIP as it is (candidates included).
class PeerConnection
{
public:
    virtual ~PeerConnection() = default;

    virtual QCoro::Task<SdpResult> createOffer() = 0;
    // Applies the peer's offer and answers it.
    virtual QCoro::Task<SdpResult> answerOffer(QString remoteOffer) = 0;
    // Applies the peer's answer to our last offer; an error text on failure.
    virtual QCoro::Task<QString> applyAnswer(QString remoteAnswer) = 0;

    virtual void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) = 0;
    // The tracks being sent; an error when they cannot be read.
    virtual std::vector<std::shared_ptr<MediaTrack>> senders(QString *error = nullptr) const = 0;
    virtual std::vector<std::shared_ptr<MediaStream>> localStreams() const = 0;
    virtual std::vector<std::shared_ptr<MediaStream>> remoteStreams() const = 0;
    // Called when the peer's stream appears.
    virtual void onRemoteStream(std::function<void(std::shared_ptr<MediaStream>)> handler) = 0;

    // An RFC 4733 telephone event; false when no audio is being sent.
    virtual bool insertDtmf(QChar tone) = 0;
    // Stops sending (hold) or sends again, without renegotiating.
    virtual void setSending(bool sending) = 0;
    // The connection's statistics now; empty where the engine keeps none.
    virtual QCoro::Task<StatsResult> getStats() = 0;
    // Called once when the connection fails on its own (a media pipeline
    // error, ICE failure); the connection is closed by then.
    virtual void onFailure(std::function<void(QString reason)> handler) = 0;
    virtual void close() = 0;
};

// What a call knows about where its peer connection's media goes.
struct PeerOptions
{
    // The line's SIP server answered on a loopback address: it runs on this
    // machine (a local sandbox, a developer's own server), and so, most
    // likely, does the media relay it names.
    bool serverOnLoopback = false;
};

// The engine that makes captures and peer connections.
class MediaBackend
{
public:
    virtual ~MediaBackend() = default;
    virtual QCoro::Task<StreamResult> getUserMedia(MediaConstraints constraints) = 0;
    virtual std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &options) = 0;
    // The capture and playback devices; none unless the engine knows devices.
    virtual QCoro::Task<DeviceListResult> enumerateDevices() { co_return DeviceListResult{}; }
    // Why a peer's offer (an incoming INVITE's SDP) can never be answered,
    // say that it has audio only in codecs the engine does not speak; empty
    // when it may be. The call is then refused before it rings.
    virtual QString refusesOffer(const QString &sdp) const
    {
        Q_UNUSED(sdp)
        return {};
    }

    // The device operations below answer with an error text, empty on success.

    // Mutes every microphone capture at the device: the tracks stay enabled
    // and keep sending (silence), nothing is renegotiated. Captures opened
    // while muted start muted.
    virtual QCoro::Task<QString> setMicrophoneMute(bool muted)
    {
        Q_UNUSED(muted)
        co_return QStringLiteral("this media engine cannot mute the microphone");
    }
    // Plays the audio of every call, running and later ones, on the output
    // `deviceId` (an "audiooutput" id from enumerateDevices). An unknown
    // device changes nothing.
    virtual QCoro::Task<QString> selectAudioOutput(QString deviceId)
    {
        Q_UNUSED(deviceId)
        co_return QStringLiteral("this media engine cannot choose the sound output");
    }
    // Moves a local video track to the next camera, in the device list's
    // order; the track stays the same track in the same calls.
    virtual QCoro::Task<QString> switchCamera(std::shared_ptr<MediaTrack> track)
    {
        Q_UNUSED(track)
        co_return QStringLiteral("this media engine cannot switch cameras");
    }
    // Calls `changed` (on the UI thread) whenever a device comes or goes;
    // an empty function stops watching. Engines that know no devices never call it.
    virtual void watchDevices(std::function<void()> changed) { Q_UNUSED(changed) }
};

} // namespace tellwick
