/*
 * Carries what GStreamer's threads learn to a peer connection on the UI thread. watchPipeline
 * connects webrtcbin's signals and a synchronous bus handler, each with its own Taps reference
 * released through a notify function. newPromise ties a PromiseData, owned by the promise, to a
 * Step. Each handler copies what it needs into plain values and posts a lambda through taps->link,
 * so the owner and the Step are touched only on the link's thread. unwatchPipeline undoes the
 * connections with the ids watchPipeline returned.
 */
#include "media/gst/gstcallbacks.h"

#include "media/gst/gstpeerconnection.h"
#include "media/gst/gstreceive.h"
#include "media/gst/gststats.h"
#include "media/gst/gsttaps.h"
#include "media/gst/gstwaits.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace tellwick::gst {

namespace {

// Owned by the promise and freed by freePromiseData; keeps the Taps and the Step alive until the
// reply has been posted.
struct PromiseData
{
    std::shared_ptr<Taps> taps;
    std::shared_ptr<Step> step;
    QString field; // "offer", "answer", "stats" or empty
};

void onPromise(GstPromise *promise, gpointer data)
{
    auto *d = static_cast<PromiseData *>(data);
    QString error;
    QString text;
    std::vector<StatsReport> stats;
    // The change func runs only once the promise has left its pending state, so this wait returns
    // at once. An interrupted or expired promise counts as dropped.
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("the media engine dropped the request");
    } else {
        const GstStructure *reply = gst_promise_get_reply(promise);
        // An error field wins over any offer, answer or stats the reply might hold.
        if (reply && gst_structure_has_field(reply, "error")) {
            GError *err = nullptr;
            gst_structure_get(reply, "error", G_TYPE_ERROR, &err, nullptr);
            error = err ? QString::fromUtf8(err->message) : QStringLiteral("failed");
            g_clear_error(&err);
        } else if (d->field == QLatin1String("stats")) {
            stats = toReports(reply, *d->taps);
        } else if (!d->field.isEmpty()) {
            GstWebRTCSessionDescription *desc = nullptr;
            // The field name doubles as the reply's key: for "answer", the description is read
            // from the reply's "answer" field.
            if (reply)
                gst_structure_get(reply, d->field.toUtf8().constData(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
            if (desc) {
                gchar *t = gst_sdp_message_as_text(desc->sdp);
                text = QString::fromUtf8(t);
                g_free(t);
                gst_webrtc_session_description_free(desc);
            } else {
                // For example: "the media engine made no offer".
                error = QStringLiteral("the media engine made no %1").arg(d->field);
            }
        }
    }
    // An empty field with no error settles the step with empty text and no stats.
    d->taps->link->post([step = d->step, error, text, stats = std::move(stats)]() mutable {
        step->settle(error, text, std::move(stats));
    });
}

void freePromiseData(gpointer data) { delete static_cast<PromiseData *>(data); }

void onNotifyState(GObject *object, GParamSpec *spec, gpointer data)
{
    const std::shared_ptr<Taps> taps = tapsOf(data);
    int state = 0;
    // Both watched properties are read as an int; the property name picks the owner's handler.
    g_object_get(object, spec->name, &state, nullptr);
    if (qstrcmp(spec->name, "ice-gathering-state") == 0)
        taps->link->post([taps, state] { taps->owner->onGatheringState(state); });
    else
        taps->link->post([taps, state] { taps->owner->onIceState(state); });
}

// Runs synchronously on whichever thread posted the message, so nothing here may touch the owner
// directly.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *msg, gpointer data)
{
    const std::shared_ptr<Taps> taps = tapsOf(data);
    switch (GST_MESSAGE_TYPE(msg)) {
    case GST_MESSAGE_ERROR:
    case GST_MESSAGE_WARNING: {
        GError *err = nullptr;
        gchar *debug = nullptr;
        const bool error = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR;
        if (error)
            gst_message_parse_error(msg, &err, &debug);
        else
            gst_message_parse_warning(msg, &err, &debug);
        const QString text = QStringLiteral("%1 (from %2)").arg(err ? QString::fromUtf8(err->message) : QString(),
                                                              QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))));
        const QString details = QString::fromUtf8(debug);
        g_clear_error(&err);
        g_free(debug);
        taps->link->post([taps, text, details, error] {
            if (error) {
                qCWarning(lcMedia).noquote() << "pipeline error:" << text << details;
                taps->owner->fail(text);
            } else {
                qCInfo(lcMedia).noquote() << "pipeline warning:" << text << details;
                taps->owner->nativeLog(NativeLogEvent::Warning, QStringLiteral("media warning: ") + text);
            }
        });
        break;
    }
    case GST_MESSAGE_ELEMENT: {
        const GstStructure *s = gst_message_get_structure(msg);
        if (!s || !gst_structure_has_name(s, "level"))
            break;
        const GValue *peaks = gst_structure_get_value(s, "peak");
        // -200 dB is the floor when there are no peaks; it maps to 10^-10, which is effectively
        // silence.
        double peakDb = -200;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        if (peaks && G_VALUE_HOLDS_BOXED(peaks)) { // a GValueArray of dB per channel
            const GValueArray *array = static_cast<const GValueArray *>(g_value_get_boxed(peaks));
            for (guint i = 0; array && i < array->n_values; ++i)
                peakDb = std::max(peakDb, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray *>(array), i)));
        }
        G_GNUC_END_IGNORE_DEPRECATIONS
        const double level = std::clamp(std::pow(10.0, peakDb / 20.0), 0.0, 1.0);
        const QString element = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg)));
        taps->link->post([taps, element, level] { taps->owner->onLevel(element, level); });
        break;
    }
    default:
        break;
    }
    // A sync handler that returns GST_BUS_DROP owns the message, so it is unreffed here and never
    // reaches the bus queue.
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

} // namespace

std::vector<unsigned long> watchPipeline(GstElement *pipeline, GstElement *webrtc, const std::shared_ptr<Taps> &taps)
{
    std::vector<unsigned long> handlers;
    // Each connection holds its own Taps reference, released by dropTapsRef when the handler is
    // disconnected.
    handlers.push_back(g_signal_connect_data(webrtc, "pad-added", G_CALLBACK(onPadAdded), newTapsRef(taps), dropTapsRef,
                                             GConnectFlags(0)));
    handlers.push_back(g_signal_connect_data(webrtc, "notify::ice-gathering-state", G_CALLBACK(onNotifyState),
                                             newTapsRef(taps), dropTapsRef, GConnectFlags(0)));
    handlers.push_back(g_signal_connect_data(webrtc, "notify::ice-connection-state", G_CALLBACK(onNotifyState),
                                             newTapsRef(taps), dropTapsRef, GConnectFlags(0)));

    GstBus *bus = gst_element_get_bus(pipeline);
    // Replacing this handler, as unwatchPipeline does with null, releases its Taps reference
    // through dropTapsRefNotify.
    gst_bus_set_sync_handler(bus, onBusMessage, newTapsRef(taps), dropTapsRefNotify);
    gst_object_unref(bus);
    return handlers;
}

void unwatchPipeline(GstElement *pipeline, GstElement *webrtc, const std::vector<unsigned long> &handlers)
{
    for (const unsigned long id : handlers)
        g_signal_handler_disconnect(webrtc, id);
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
}

GstPromise *newPromise(const std::shared_ptr<Taps> &taps, std::shared_ptr<Step> step, const QString &field)
{
    // The promise owns the new PromiseData; freePromiseData deletes it when the promise is freed.
    return gst_promise_new_with_change_func(onPromise, new PromiseData{taps, std::move(step), field}, freePromiseData);
}

} // namespace tellwick::gst
