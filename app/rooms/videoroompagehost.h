#pragma once

#include "rooms/videoroomparams.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

namespace tellwick {

class RoomFactory;
class Scheduler;
class VideoRoomPageState;

// Shows the video room screen over the main screen: one at a time, with a
// room of its own, until it closes.
class VideoRoomPageHost : public QObject
{
    Q_OBJECT
public:
    // Without a factory no room screen can be shown.
    VideoRoomPageHost(RoomFactory *factory, Scheduler &scheduler, QObject *parent = nullptr);
    ~VideoRoomPageHost() override;

    // The screen being shown; null when none.
    VideoRoomPageState *current() const;

    // Shows the screen, joins the room, and completes once the screen has
    // closed. While another is shown it completes at once and shows nothing.
    QCoro::Task<> show(VideoRoomParams params);
    // The main screen is going: the room screen goes with it (its room is
    // left without waiting, nothing is logged or posted).
    void endScreen();

Q_SIGNALS:
    void currentChanged();
    void screenGone();

private:
    void drop(VideoRoomPageState *screen);

    RoomFactory *m_factory;
    Scheduler &m_scheduler;
    QPointer<VideoRoomPageState> m_current;
};

} // namespace tellwick
