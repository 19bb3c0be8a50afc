#pragma once

#include <QString>

typedef struct _GstElement GstElement;

namespace tellwick::gst {

// A bin from a launch description, its unlinked pads ghosted; null with the
// parser's reason in `error` otherwise.
GstElement *parseBin(const QString &description, QString *error);

// Brings a pipeline down to NULL, also when one of its parts fails on the
// way (a sink whose sound server went away tries to open again while the
// pipeline passes PAUSED, and the whole change stops there, leaving every
// element running). Then each part is stopped on its own. Only a pipeline
// in NULL may be released: freeing a running one frees pads whose threads
// still run. False when the pipeline did not reach NULL even so.
bool stopPipeline(GstElement *pipeline);

} // namespace tellwick::gst
