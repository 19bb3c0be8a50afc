#pragma once

#include "core/scheduler.h"
#include "rooms/room.h"
#include "rooms/roompeer.h"
#include "rooms/roster.h"
#include "rooms/signalclient.h"

#include <QPointer>

#include <map>
#include <memory>
#include <optional>

namespace livekit {
class SignalResponse;
class JoinResponse;
} // namespace livekit

namespace tellwick {
class MediaBackend;
}
namespace tellwick::gst {
class AudioRoute;
class LocalTrack;
} // namespace tellwick::gst

namespace tellwick::rooms {

// A room on a LiveKit server: LiveKit's signalling over a WebSocket, our
// microphone and camera on a publisher connection, everyone else's tracks
// on a subscriber connection, both on the GStreamer engine. A signalling
// connection that drops is resumed (the same participant, its tracks kept)
// for a few seconds before the room counts as lost.
class LiveKitRoom final : public Room
{
    Q_OBJECT
public:
    struct Engine
    {
        MediaBackend *media = nullptr; // captures the microphone and the camera
        QString audioSink = QStringLiteral("pulsesink");
        std::shared_ptr<gst::AudioRoute> audioRoute;
    };

    LiveKitRoom(const RoomOptions &options, Engine engine, Scheduler &scheduler, QObject *parent = nullptr);
    ~LiveKitRoom() override;

    QCoro::Task<QString> connect(QString url, QString token) override;
    QCoro::Task<> disconnect() override;
    std::vector<RoomParticipant> remoteParticipants() const override { return m_roster.remote(); }
    std::optional<RoomParticipant> localParticipant() const override;
    QCoro::Task<QString> setMicrophoneEnabled(bool on) override;
    QCoro::Task<QString> setCameraEnabled(bool on) override;
    void setVideoShown(const QString &trackSid, int width, int height) override;

    // The ICE states of the two connections (tests, diagnostics).
    QString publisherIceState() const { return m_publisher ? m_publisher->iceState() : QString(); }
    QString subscriberIceState() const { return m_subscriber ? m_subscriber->iceState() : QString(); }

Q_SIGNALS:
    // Internal waits: the join response, a track's publication, an answer.
    void joinArrived();
    void trackPublished(const QString &cid);
    void publisherAnswered();

private:
    struct Publication
    {
        QString cid;
        QString sid;
        QString kind;
        bool muted = false;
        std::shared_ptr<MediaTrack> track;
    };

    void handle(const livekit::SignalResponse &message);
    void onJoin(const livekit::JoinResponse &join);
    QCoro::Task<> answerSubscriber(QString sdp, quint32 id);
    QCoro::Task<> negotiatePublisher();
    QCoro::Task<QString> publish(const QString &kind);
    QString setPublicationMuted(Publication &publication, bool muted, bool tellServer);
    void serverMute(const QString &sid, bool muted);
    void trackReceived(const ReceivedTrack &track);
    void matchReceived();
    void emitAll(const std::vector<RoomEvent> &events);
    void sendTrickle(const IceCandidate &candidate, bool subscriber);
    void makePeers(const std::vector<IceServer> &servers);
    QCoro::Task<> resume(QString reason);
    void lose(const QString &reason);
    void tearDown();
    Publication *publicationOf(const QString &kind);

    RoomOptions m_options;
    Engine m_engine;
    Scheduler &m_scheduler;
    SignalClient m_signal;
    std::unique_ptr<RoomPeer> m_publisher;
    std::unique_ptr<RoomPeer> m_subscriber;
    Roster m_roster;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    QString m_url;
    QString m_token;
    QString m_localSid;
    QString m_localIdentity;
    QString m_localName;
    QString m_echoProbe;
    std::unique_ptr<livekit::JoinResponse> m_joinResponse;
    std::vector<Publication> m_publications;
    std::map<QString, QString> m_publishedSids; // track sid by cid, as the server published them
    std::vector<ReceivedTrack> m_unmatched; // received before anyone publishes them

    bool m_connected = false;
    bool m_leaving = false;
    bool m_lost = false;
    bool m_resuming = false;
    bool m_offering = false;
    bool m_offerAgain = false;
    quint32 m_offerId = 0;
};

// The program's rooms: LiveKit rooms on the media engine.
class LiveKitRoomFactory final : public RoomFactory
{
public:
    LiveKitRoomFactory(LiveKitRoom::Engine engine, Scheduler &scheduler) : m_engine(std::move(engine)), m_scheduler(scheduler) {}
    std::unique_ptr<Room> createRoom(const RoomOptions &options) override
    {
        return std::make_unique<LiveKitRoom>(options, m_engine, m_scheduler);
    }

private:
    LiveKitRoom::Engine m_engine;
    Scheduler &m_scheduler;
};

} // namespace tellwick::rooms
