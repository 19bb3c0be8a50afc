#pragma once

#include <QString>

#include <functional>

namespace tellwick {

// The narrow hooks a state object is given by the main screen instead of the
// main screen itself.

// Writes one line to the activity log.
using LogWriter = std::function<void(const QString &line)>;
// True while the main screen is mounted: every operation that waits checks it
// after the wait, before it touches state.
using MountedCheck = std::function<bool()>;

} // namespace tellwick
