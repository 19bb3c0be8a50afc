#pragma once

#include "core/scheduler.h"
#include "rooms/room.h"
#include "rooms/videoroomgrid.h"
#include "rooms/videoroomparams.h"
#include "rooms/videoroomtile.h"
#include "rooms/videoroomtiles.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tellwick {

// The video room screen's state: it joins the room when it starts, follows
// the room's events, switches the microphone and the camera, and leaves.
// Joining ends joined or failed; leaving (the "Leave" button, Escape) and a
// disconnect by the server both end in closed, once, whatever arrives
// together. The screen only lays out what this says.
class VideoRoomPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the main screen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Stage stage READ stage NOTIFY changed)
    Q_PROPERTY(bool joining READ joining NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(bool closing READ closing NOTIFY changed)
    // The microphone and camera controls are offered once joined.
    Q_PROPERTY(bool controlsShown READ controlsShown NOTIFY changed)
    Q_PROPERTY(bool micOn READ micOn NOTIFY changed)
    Q_PROPERTY(bool camOn READ camOn NOTIFY changed)
    // Why the camera could not be turned on; empty while it can be.
    Q_PROPERTY(QString cameraProblem READ cameraProblem NOTIFY changed)
    Q_PROPERTY(QString micTooltip READ micTooltip NOTIFY changed)
    Q_PROPERTY(QString camTooltip READ camTooltip NOTIFY changed)
    Q_PROPERTY(QString header READ header NOTIFY ticked)
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY ticked)
    // This line's own feed, and the one other person while there is one.
    Q_PROPERTY(tellwick::VideoRoomTile self READ self NOTIFY changed)
    Q_PROPERTY(tellwick::VideoRoomTile featured READ featured NOTIFY changed)
    // The grid's tiles: this line first (once in the room), then the others.
    Q_PROPERTY(tellwick::VideoRoomTiles *tiles READ tiles CONSTANT)
public:
    enum class Stage { Joining, Failed, Alone, OneOther, Grid };
    Q_ENUM(Stage)

    static constexpr std::chrono::seconds TickInterval{1};

    VideoRoomPageState(VideoRoomParams params, std::unique_ptr<Room> room, Scheduler &scheduler,
                       QObject *parent = nullptr);
    // The end of the screen: the ticker stops, the room's events are no
    // longer heard, and a room not yet left is left without waiting.
    ~VideoRoomPageState() override;

    // Runs once when the screen starts: hears the room's events, connects,
    // turns the microphone and then the camera on.
    void join();
    // "Leave", and any attempt to go back: runs once, whatever else arrives
    // together with it.
    Q_INVOKABLE void leave();
    // Switches the microphone (the camera) to the other state; a failure
    // keeps the look and is logged.
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void toggleCam();
    // The grid for `tiles` tiles in an area of this size.
    Q_INVOKABLE tellwick::VideoRoomGrid gridFor(int tiles, qreal width, qreal height) const
    {
        return videoRoomGridFor(tiles, QSizeF(width, height));
    }

    const QString &title() const { return m_params.title; }
    Stage stage() const;
    bool joining() const { return m_joining; }
    const QString &failure() const { return m_failure; }
    bool closing() const { return m_closing; }
    bool isClosed() const { return m_closed; }
    bool hasJoined() const { return m_joinedAtMs.has_value(); }
    bool controlsShown() const { return !m_joining && m_failure.isEmpty(); }
    bool micOn() const { return m_micOn; }
    bool camOn() const { return m_camOn; }
    const QString &cameraProblem() const { return m_cameraProblem; }
    QString micTooltip() const;
    QString camTooltip() const;
    QString header() const;
    // Empty until joined.
    QString elapsed() const;

    VideoRoomTile self() const;
    VideoRoomTile featured() const;
    VideoRoomTiles *tiles() const { return m_tiles.get(); }
    // This line's own pictures: none while the camera is off.
    std::shared_ptr<VideoFrames> localTrack() const;
    Room &room() const { return *m_room; }

Q_SIGNALS:
    void changed();
    // Every second while joined, and with every change.
    void ticked();
    // The screen is to go; once.
    void closed();

private:
    // A completion that arrives after the screen closed changes nothing.
    bool stillShown() const { return !m_closed; }
    // The room changed: read it again and rebuild.
    void refresh();
    // The server ended the room: the screen goes, silently.
    void closePage();
    void close();
    void joined(bool firstIn);
    void failed(const QString &error);
    void toggle(bool camera);
    void log(const QString &line) const;

    VideoRoomParams m_params;
    // Shared with the operations under way, so a room being left outlives
    // the screen until it has answered.
    std::shared_ptr<Room> m_room;
    Scheduler &m_scheduler;
    std::unique_ptr<VideoRoomTiles> m_tiles;
    Timer m_ticker;
    std::optional<qint64> m_joinedAtMs; // on the monotonic clock
    bool m_joining = true;
    QString m_failure;
    bool m_micOn = true;
    bool m_camOn = true;
    QString m_cameraProblem;
    bool m_closing = false;
    bool m_closed = false;
    bool m_leftRoom = false; // disconnected by us or by the server
    // The room as last read.
    std::vector<RoomParticipant> m_remotes;
    std::optional<RoomParticipant> m_local;
};

} // namespace tellwick
