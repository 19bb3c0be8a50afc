/*
 * Runs one video room screen's life. join connects, turns the microphone and then the camera on,
 * and ends in joined or failed. A leave or a server disconnect ends in close, which emits closed
 * once. Each asynchronous step runs as a coroutine that nobody awaits. It holds a QPointer to the
 * screen and a shared_ptr to the room, so the room outlives the screen and completions after
 * closing are ignored. refresh copies the room's participants into m_remotes, m_local and the
 * tiles model, and stage and the tiles are derived from those copies.
 */
#include "rooms/videoroompagestate.h"

#include "rooms/videoroomtexts.h"

#include <QPointer>

namespace tellwick {

namespace {

const QString FailureText = QStringLiteral("Could not join the video room.");

} // namespace

VideoRoomPageState::VideoRoomPageState(VideoRoomParams params, std::unique_ptr<Room> room, Scheduler &scheduler,
                                       QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_room(std::move(room))
    , m_scheduler(scheduler)
    , m_tiles(std::make_unique<VideoRoomTiles>())
{
    // Every change also emits ticked, so header and elapsed update together with the rest.
    connect(this, &VideoRoomPageState::changed, this, &VideoRoomPageState::ticked);
}

VideoRoomPageState::~VideoRoomPageState()
{
    m_ticker.cancel();
    // The room's signals are unhooked first, so the leave below no longer reaches this object.
    QObject::disconnect(m_room.get(), nullptr, this, nullptr);
    // A room already left, by leave or by the server, is not disconnected again.
    if (m_leftRoom)
        return;
    // Nobody waits for this leave; the room stays alive until it is done.
    [](std::shared_ptr<Room> room) -> QCoro::Task<> { co_await room->disconnect(); }(m_room);
}

void VideoRoomPageState::log(const QString &line) const
{
    if (m_params.log)
        m_params.log(line);
}

void VideoRoomPageState::join()
{
    // A disconnect from the server closes the screen without leave's log line or its last-out
    // callback.
    connect(m_room.get(), &Room::disconnected, this, [this] {
        m_leftRoom = true;
        closePage();
    });
    connect(m_room.get(), &Room::changed, this, &VideoRoomPageState::refresh);

    // Everything is passed as parameters, which are copied into the coroutine frame. A lambda's
    // captures would die with the temporary lambda.
    [](QPointer<VideoRoomPageState> self, std::shared_ptr<Room> room, QString url, QString token) -> QCoro::Task<> {
        // Each wait may end with the screen left or closed: then joining
        // goes no further (no microphone, no "joined", no start message).
        const auto gone = [&self] { return !self || self->m_closing; };
        QString error = co_await room->connect(url, token);
        if (gone())
            co_return;
        bool firstIn = false;
        if (error.isEmpty()) {
            // Read right after connecting, before the microphone, to tell whether this line is
            // first in.
            firstIn = room->remoteParticipants().empty();
            error = co_await room->setMicrophoneEnabled(true);
            if (gone())
                co_return;
        }
        // Either a connect error or a microphone error fails the join.
        if (!error.isEmpty()) {
            self->failed(error);
            co_return;
        }
        // A desktop without a camera still joins, with the microphone alone.
        const QString cameraError = co_await room->setCameraEnabled(true);
        if (gone())
            co_return;
        if (!cameraError.isEmpty()) {
            // The camera is marked off and the reason kept; toggleCam then refuses, and the
            // tooltip shows the reason.
            self->m_camOn = false;
            self->m_cameraProblem = cameraError;
            self->log(QStringLiteral("Video room: joined without the camera: ") + cameraError);
        }
        self->joined(firstIn);
    }(this, m_room, m_params.url, m_params.token);
}

void VideoRoomPageState::joined(bool firstIn)
{
    // Stamped on the monotonic clock; elapsed and leave's time spent both count from it.
    m_joinedAtMs = m_scheduler.monotonicMs();
    m_ticker = m_scheduler.every(TickInterval, this, [this] { Q_EMIT ticked(); });
    log(QStringLiteral("Video room joined: ") + m_params.title + (firstIn ? QStringLiteral(" (first in)") : QString()));
    if (firstIn && m_params.onFirstIn)
        m_params.onFirstIn();
    // Cleared before refresh, so stage moves on from Joining.
    m_joining = false;
    refresh();
}

void VideoRoomPageState::failed(const QString &error)
{
    log(QStringLiteral("Video room failed to join: ") + error);
    m_failure = FailureText;
    m_joining = false;
    refresh();
}

void VideoRoomPageState::leave()
{
    if (m_closing)
        return;
    m_closing = true;
    // Set now, so the destructor will not start a second disconnect.
    m_leftRoom = true;
    // Last out only if this line joined and nobody else is left. For example, joined at 10000 ms
    // and leaving at 70000 gives spent = 60000 ms.
    const bool lastOut = m_joinedAtMs && m_room->remoteParticipants().empty();
    const std::chrono::milliseconds spent(m_joinedAtMs ? m_scheduler.monotonicMs() - *m_joinedAtMs : 0);
    // Emitted so the screen shows closing before the disconnect finishes.
    Q_EMIT changed();

    // The parameters are copied, so the log and callbacks still run if the screen is deleted
    // meanwhile.
    [](QPointer<VideoRoomPageState> self, std::shared_ptr<Room> room, VideoRoomParams params, bool lastOut,
       std::chrono::milliseconds spent) -> QCoro::Task<> {
        co_await room->disconnect();
        if (params.log)
            params.log(QStringLiteral("Video room left: ") + params.title
                       + (lastOut ? QStringLiteral(" (last out)") : QString()));
        if (lastOut && params.onLastOut)
            params.onLastOut(spent);
        // Closes only if the screen still exists once the room has answered.
        if (self)
            self->close();
    }(this, m_room, m_params, lastOut, spent);
}

void VideoRoomPageState::closePage()
{
    // Shares the closing guard with leave, so whichever arrives first wins and the other does
    // nothing.
    if (m_closing)
        return;
    m_closing = true;
    close();
}

void VideoRoomPageState::close()
{
    // Guards closed so it is emitted once.
    if (m_closed)
        return;
    m_closed = true;
    m_ticker.cancel();
    Q_EMIT changed();
    Q_EMIT closed();
}

void VideoRoomPageState::toggleMic()
{
    toggle(false);
}

void VideoRoomPageState::toggleCam()
{
    // A camera that could not be turned on is not offered.
    if (m_cameraProblem.isEmpty())
        toggle(true);
}

void VideoRoomPageState::toggle(bool camera)
{
    // No toggle before joining ends, after a failure, or while closing.
    if (!controlsShown() || m_closing)
        return;
    // The target is the opposite of the current flag. The flag changes only after the room reports
    // success.
    const bool on = !(camera ? m_camOn : m_micOn);
    [](QPointer<VideoRoomPageState> self, std::shared_ptr<Room> room, bool camera, bool on) -> QCoro::Task<> {
        QString error;
        if (camera)
            error = co_await room->setCameraEnabled(on);
        else
            error = co_await room->setMicrophoneEnabled(on);
        // A completion that arrives after close changes nothing.
        if (!self || !self->stillShown())
            co_return;
        if (!error.isEmpty()) {
            self->log((camera ? QStringLiteral("Video room: could not switch the camera: ")
                              : QStringLiteral("Video room: could not switch the microphone: "))
                      + error);
            co_return;
        }
        (camera ? self->m_camOn : self->m_micOn) = on;
        self->refresh();
    }(this, m_room, camera, on);
}

void VideoRoomPageState::refresh()
{
    // Once closed, the room is no longer read.
    if (!stillShown())
        return;
    m_remotes = m_room->remoteParticipants();
    m_local = m_room->localParticipant();
    QList<VideoRoomTile> rows;
    if (m_local) {
        // In the grid, this line's tile is always named "You".
        VideoRoomTile you = self();
        you.name = QStringLiteral("You");
        rows << you;
    }
    for (const RoomParticipant &p : m_remotes)
        rows << videoroom::remoteTile(p);
    m_tiles->setRows(rows);
    Q_EMIT changed();
}

VideoRoomPageState::Stage VideoRoomPageState::stage() const
{
    // Joining comes first, then a failure. After that, 0 others gives Alone, 1 gives OneOther, and
    // 2 or more gives Grid.
    if (m_joining)
        return Stage::Joining;
    if (!m_failure.isEmpty())
        return Stage::Failed;
    if (m_remotes.empty())
        return Stage::Alone;
    return m_remotes.size() == 1 ? Stage::OneOther : Stage::Grid;
}

QString VideoRoomPageState::micTooltip() const
{
    return m_micOn ? QStringLiteral("Mute") : QStringLiteral("Unmute");
}

QString VideoRoomPageState::camTooltip() const
{
    // A camera problem replaces the usual tooltip.
    if (!m_cameraProblem.isEmpty())
        return m_cameraProblem;
    return m_camOn ? QStringLiteral("Turn camera off") : QStringLiteral("Turn camera on");
}

QString VideoRoomPageState::elapsed() const
{
    if (!m_joinedAtMs)
        return {};
    return videoroom::elapsedText(std::chrono::milliseconds(m_scheduler.monotonicMs() - *m_joinedAtMs));
}

QString VideoRoomPageState::header() const
{
    // The elapsed time is passed only once joined.
    return videoroom::headerText(m_joining, int(m_remotes.size()),
                                 m_joinedAtMs ? std::optional<QString>(elapsed()) : std::nullopt);
}

std::shared_ptr<VideoFrames> VideoRoomPageState::localTrack() const
{
    // No frames while the camera is off, without a local participant, or without a video track;
    // otherwise the first track is used.
    if (!m_camOn || !m_local || m_local->video.empty())
        return nullptr;
    return m_local->video.front().frames;
}

VideoRoomTile VideoRoomPageState::self() const
{
    VideoRoomTile tile;
    tile.key = QStringLiteral("local");
    tile.name = m_local ? videoroom::nameOf(*m_local) : QString();
    if (tile.name.isEmpty())
        tile.name = QStringLiteral("You");
    tile.frames = localTrack();
    tile.muted = !m_micOn;
    tile.talking = m_local && m_local->speaking;
    tile.isLocal = true;
    return tile;
}

VideoRoomTile VideoRoomPageState::featured() const
{
    // An empty tile unless exactly one other person is in the room.
    return m_remotes.size() == 1 ? videoroom::remoteTile(m_remotes.front()) : VideoRoomTile{};
}

} // namespace tellwick
