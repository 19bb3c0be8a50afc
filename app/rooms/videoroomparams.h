#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace tellwick {

// What the video room screen is opened with; fixed for the screen's life.
struct VideoRoomParams {
    QString url;   // the LiveKit server address from the token reply
    QString token; // the access token from the token reply
    QString title; // the conversation's title, shown at the top
    // Writes a line to the activity log.
    std::function<void(const QString &)> log;
    // Once, when this line joined a room with nobody else in it.
    std::function<void()> onFirstIn;
    // Once, when this line left a room in which it was the last one, with
    // the time it spent there.
    std::function<void(std::chrono::milliseconds)> onLastOut;
};

} // namespace tellwick
