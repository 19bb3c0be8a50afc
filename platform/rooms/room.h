#pragma once

#include "media/videoframes.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <vector>

// What the video room screen asks of a room on a LiveKit server: connect with
// an address and a token, publish the microphone and the camera, and read who
// is in the room with their tracks. The room keeps its own state; the screen
// reads snapshots of it whenever the room says something changed.
namespace tellwick {

// How a room publishes and receives. These reach the server and the other
// participants; the defaults are the ones the program uses.
struct RoomOptions
{
    // Remote video is received at the size at which it is shown, and not at
    // all while hidden.
    bool adaptiveStream = true;
    // Layers (here: the one camera encoding) nobody subscribes to are not sent.
    bool dynacast = true;

    struct Capture
    {
        int width;
        int height;
        int frameRate;
        int maxBitrate; // bit/s
    };
    Capture camera{1280, 720, 30, 1'700'000};
    QString cameraFacing = QStringLiteral("user");
    Capture screenShare{1920, 1080, 15, 2'500'000}; // not offered by the screen

    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = true;

    QString videoCodec = QStringLiteral("vp8");
    bool simulcast = false;
    QString backupCodec = QStringLiteral("vp8");

    bool dtx = true;
    bool red = true;
    bool preConnectBuffer = false;

    // Every remote track is subscribed as soon as it is published.
    bool autoSubscribe = true;
};

// One published track as the room knows it.
struct RoomTrack
{
    QString sid;
    QString kind; // "audio" or "video"
    bool muted = false;
    // Received (or, for the local participant, sent) pictures of a video
    // track; null for audio and while a remote video is not subscribed.
    std::shared_ptr<VideoFrames> frames;
};

struct RoomParticipant
{
    QString sid;
    QString identity;
    QString name;
    bool speaking = false;
    std::vector<RoomTrack> audio;
    std::vector<RoomTrack> video;
};

enum class RoomEvent {
    ParticipantConnected,
    ParticipantDisconnected,
    TrackSubscribed,
    TrackUnsubscribed,
    TrackMuted,
    TrackUnmuted,
    ActiveSpeakersChanged,
    LocalTrackPublished,
};

class Room : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Room() override = default;

    // Joins the room; an error text on failure (a refused token, no server).
    virtual QCoro::Task<QString> connect(QString url, QString token) = 0;
    // Leaves the room; `disconnected` is not emitted for a leave of our own.
    virtual QCoro::Task<> disconnect() = 0;

    // The others, in the order they joined (a stable order for the screen).
    virtual std::vector<RoomParticipant> remoteParticipants() const = 0;
    // This line in the room; absent before connecting.
    virtual std::optional<RoomParticipant> localParticipant() const = 0;

    // Publishes or stops the microphone (the camera); an error text when it
    // could not be switched, empty on success.
    virtual QCoro::Task<QString> setMicrophoneEnabled(bool on) = 0;
    virtual QCoro::Task<QString> setCameraEnabled(bool on) = 0;

    // How large a remote video is shown, in pixels; an empty size: not
    // shown at all. The server then sends it at that size, or not at all.
    virtual void setVideoShown(const QString &trackSid, int width, int height)
    {
        Q_UNUSED(trackSid)
        Q_UNUSED(width)
        Q_UNUSED(height)
    }

Q_SIGNALS:
    // The room was left without our asking (the server closed it, the
    // connection died, the token was revoked): once, with the reason.
    void disconnected(const QString &reason);
    // Something the screen shows changed.
    void changed(tellwick::RoomEvent event);
};

// Makes rooms; the program's is the LiveKit client on the media engine.
class RoomFactory
{
public:
    virtual ~RoomFactory() = default;
    virtual std::unique_ptr<Room> createRoom(const RoomOptions &options) = 0;
};

} // namespace tellwick
