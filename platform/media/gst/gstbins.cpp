#include "media/gst/gstbins.h"

#include <gst/gst.h>

#include <vector>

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

bool stopPipeline(GstElement *pipeline)
{
    if (gst_element_set_state(pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE)
        return true;
    // Each part straight down to NULL, held there (locked) so that the
    // pipeline's own change no longer walks it up through PAUSED; unlocked
    // again once all is down.
    std::vector<GstElement *> parts;
    GstIterator *it = gst_bin_iterate_elements(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        parts.push_back(GST_ELEMENT(gst_object_ref(g_value_get_object(&item))));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    for (GstElement *part : parts) {
        gst_element_set_locked_state(part, TRUE);
        gst_element_set_state(part, GST_STATE_NULL);
    }
    const bool stopped = gst_element_set_state(pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE;
    for (GstElement *part : parts) {
        gst_element_set_locked_state(part, FALSE);
        gst_object_unref(part);
    }
    return stopped;
}

} // namespace tellwick::gst
