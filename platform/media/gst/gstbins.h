#pragma once

#include <QString>

typedef struct _GstElement GstElement;

namespace tellwick::gst {

// A bin from a launch description, its unlinked pads ghosted; null with the
// parser's reason in `error` otherwise.
GstElement *parseBin(const QString &description, QString *error);

} // namespace tellwick::gst
