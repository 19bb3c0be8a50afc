#include "media/gst/gstbins.h"

#include <gst/gst.h>

namespace tellwick::gst {

GstElement *parseBin(const QString &description, QString *error)
{
    GError *err = nullptr;
    GstElement *bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
    if (!bin)
        *error = err ? QString::fromUtf8(err->message) : QStringLiteral("unknown element");
    g_clear_error(&err); // without a bin, a warning such as an unknown property
    return bin;
}

} // namespace tellwick::gst
