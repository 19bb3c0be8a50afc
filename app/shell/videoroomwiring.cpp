// The video room screen over the main screen: the one being shown, and how
// opening a room from a chat shows it.

#include "shell/dialerpagestate.h"

#include "rooms/videoroompagehost.h"
#include "rooms/videoroompagestate.h"

#include <QPointer>

namespace tellwick {

namespace {

QCoro::Task<> showRoomScreen(QPointer<DialerPageState> root, QPointer<VideoRoomPageHost> host, VideoRoomParams params)
{
    if (!root || !root->mounted() || !host)
        co_return;
    co_await host->show(std::move(params));
}

} // namespace

VideoRoomPageState *DialerPageState::roomScreen() const
{
    return m_roomScreens->current();
}

std::function<QCoro::Task<>(VideoRoomParams)> DialerPageState::videoRoomShower()
{
    return [root = QPointer<DialerPageState>(this), host = QPointer<VideoRoomPageHost>(m_roomScreens.get())](
               VideoRoomParams params) { return showRoomScreen(root, host, std::move(params)); };
}

} // namespace tellwick
