/*
 * Shows one video room screen at a time over the main screen. show builds a VideoRoomPageState
 * with a new room from the factory, publishes it through current, joins, and then waits on
 * screenGone until that screen is gone. drop clears current and deletes the screen later; it runs
 * either from the screen's closed signal or from endScreen.
 */
#include "rooms/videoroompagehost.h"

#include "rooms/room.h"
#include "rooms/videoroompagestate.h"

#include <QCoro/QCoroSignal>

namespace tellwick {

VideoRoomPageHost::VideoRoomPageHost(RoomFactory *factory, Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_factory(factory), m_scheduler(scheduler)
{
}

VideoRoomPageHost::~VideoRoomPageHost()
{
    // A screen still showing is deleted at once, and its destructor leaves the room without
    // waiting.
    delete m_current.data();
}

VideoRoomPageState *VideoRoomPageHost::current() const
{
    return m_current;
}

QCoro::Task<> VideoRoomPageHost::show(VideoRoomParams params)
{
    // While a screen is showing, or without a factory, the task completes at once.
    if (m_current || !m_factory)
        co_return;
    QPointer<VideoRoomPageState> screen =
        new VideoRoomPageState(std::move(params), m_factory->createRoom(RoomOptions{}), m_scheduler, this);
    m_current = screen;
    // The raw pointer is captured so drop can compare it with current and delete it.
    connect(screen, &VideoRoomPageState::closed, this, [this, s = screen.data()] { drop(s); });
    Q_EMIT currentChanged();
    screen->join();
    // The screen closes itself, or goes with the main screen.
    while (screen && !screen->isClosed() && m_current == screen)
        co_await qCoro(this, &VideoRoomPageHost::screenGone);
}

void VideoRoomPageHost::drop(VideoRoomPageState *screen)
{
    if (m_current == screen) {
        m_current = nullptr;
        Q_EMIT currentChanged();
    }
    // Deleted later because drop can run inside the screen's own closed emission.
    screen->deleteLater();
    Q_EMIT screenGone();
}

void VideoRoomPageHost::endScreen()
{
    if (VideoRoomPageState *screen = m_current) {
        // Unhooked first, so a closed signal from the screen before its deletion cannot run drop a
        // second time.
        disconnect(screen, nullptr, this, nullptr);
        drop(screen);
    }
}

} // namespace tellwick
