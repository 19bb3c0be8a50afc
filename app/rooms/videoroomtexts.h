#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The words of the video room's header.
namespace tellwick::videoroom {

// "04:07" under an hour, "1:05:03" from one hour on.
QString elapsedText(std::chrono::milliseconds since);

// "Video room" while joining; else "Video room · 3 people · 05:12", "just
// you" when nobody else is in, and the time only once joined.
QString headerText(bool joining, int others, const std::optional<QString> &elapsed);

} // namespace tellwick::videoroom
