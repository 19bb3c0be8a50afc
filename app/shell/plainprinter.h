#pragma once

#include "media/mediaengine.h"

#include <QStringList>

namespace tellwick {

// Prints a media engine log event as its bare message: no level, no time, no
// decoration.
struct PlainPrinter {
    QStringList operator()(const NativeLogEvent &event) const { return {event.message}; }
};

} // namespace tellwick
