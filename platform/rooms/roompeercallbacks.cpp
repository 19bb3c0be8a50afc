/*
 * Bridges webrtcbin's signals and the pipeline's bus, which fire on GStreamer's threads, to a
 * RoomPeer on the UI thread. watchRoomPeer gives each handler its own heap copy of the shared
 * PeerTaps pointer, so the taps outlive every handler that can still run and are freed when that
 * handler is disconnected or replaced. Handlers copy what they need out of GStreamer's arguments
 * and post a lambda through taps->link, and only those posted lambdas touch taps->owner. Received
 * streams are the exception: their decode branch is built and linked right on the streaming
 * thread, and only the finished track is posted.
 */
#include "rooms/roompeertaps.h"

#include "media/gst/gstbins.h"
#include "media/gst/gsttracks.h"
#include "media/gst/gstvideo.h"
#include "rooms/roompeer.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcRoomMedia)

// What GStreamer's threads tell a room connection, posted to the UI thread.
namespace tellwick::rooms {

namespace {

const QString picturesName = QStringLiteral("pictures");

using PeerTapsPtr = std::shared_ptr<PeerTaps>;
// Each connection owns one heap-allocated shared_ptr as its user data: newRef makes it, tapsOf
// reads it, and the two drop functions free it with the destroy-callback signature GLib wants
// (closure notify for signals, GDestroyNotify for the bus).
PeerTapsPtr &tapsOf(gpointer data) { return *static_cast<PeerTapsPtr *>(data); }
gpointer newRef(const PeerTapsPtr &taps) { return new PeerTapsPtr(taps); }
void dropRef(gpointer data, GClosure *) { delete static_cast<PeerTapsPtr *>(data); }
void dropRefNotify(gpointer data) { delete static_cast<PeerTapsPtr *>(data); }

void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    // The candidate text is only valid during the callback, so it becomes a QString before the
    // post.
    const QString text = QString::fromUtf8(candidate);
    taps->link->post([taps, mline, text] { taps->owner->candidateGathered(int(mline), text); });
}

void onIceState(GstElement *webrtc, GParamSpec *, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    GstWebRTCICEConnectionState state = GST_WEBRTC_ICE_CONNECTION_STATE_NEW;
    // The new state is read from the element here, and the enum crosses to the UI thread as a
    // plain int.
    g_object_get(webrtc, "ice-connection-state", &state, nullptr);
    taps->link->post([taps, state] { taps->owner->iceStateChanged(int(state)); });
}

// The stream id a received pad carries ("<participant sid>|<track sid>"),
// from the pad or else from the offer's m-section of its transceiver.
QString remoteMsid(GstPad *pad)
{
    QString msid;
    // The msid is read only if the pad's class has that property; otherwise the result stays empty
    // and onPadAdded falls back to the transceiver's mid.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "msid")) {
        gchar *value = nullptr;
        g_object_get(pad, "msid", &value, nullptr);
        msid = QString::fromUtf8(value);
        g_free(value);
    }
    return msid;
}

// A received stream gets its decode branch at once, on the streaming thread
// (data is already flowing); the track reaches the connection on the UI thread.
void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    // Sink pads are for sending; only source pads carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    // Caps may not be fixed yet when the pad appears, so the pad is then queried for its possible
    // caps; the first structure's encoding-name, uppercased, picks the branch.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString encoding;
    if (caps && !gst_caps_is_empty(caps))
        encoding = QString::fromUtf8(gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name")).toUpper();
    if (caps)
        gst_caps_unref(caps);

    ReceivedTrack track;
    const QString msid = remoteMsid(pad);
    // For an msid "PA|TR" this gives participantSid "PA" and trackSid "TR"; with no '|' the whole
    // text becomes the participant sid and trackSid stays empty.
    track.participantSid = msid.section(QLatin1Char('|'), 0, 0);
    track.trackSid = msid.section(QLatin1Char('|'), 1);
    if (track.trackSid.isEmpty()) {
        // No stream id: the transceiver's mid stands for the track.
        GstWebRTCRTPTransceiver *transceiver = nullptr;
        g_object_get(pad, "transceiver", &transceiver, nullptr);
        if (transceiver) {
            gchar *mid = nullptr;
            g_object_get(transceiver, "mid", &mid, nullptr);
            // E.g. a transceiver with mid "1" gives trackSid "mid:1".
            track.trackSid = QStringLiteral("mid:") + QString::fromUtf8(mid);
            g_free(mid);
            gst_object_unref(transceiver);
        }
    }

    QString description;
    if (encoding == QLatin1String("OPUS")) {
        track.kind = QStringLiteral("audio");
        description = QStringLiteral("rtpopusdepay ! opusdec plc=true ! audioconvert ! audioresample ! volume name=gate");
        // Without a mixer each sound branch ends in its own playback sink; with one, the branch
        // ends at the gate's free source pad, which is linked to the mixer below.
        if (!taps->mixer)
            description += QStringLiteral(" ! ") + taps->audioSink;
    } else if (encoding == QLatin1String("VP8")) {
        track.kind = QStringLiteral("video");
        description = QStringLiteral("queue ! rtpvp8depay ! vp8dec ! valve name=gate ! ") + gst::pictureSinkDescription(picturesName);
    } else {
        // Any other encoding is swallowed so the pad is not left unlinked; its track keeps an
        // empty kind and is never reported.
        description = QStringLiteral("fakesink sync=false async=false");
    }
    QString reason;
    GstElement *branch = gst::parseBin(description, &reason);
    if (!branch) {
        taps->link->post([encoding, reason] {
            qCWarning(lcRoomMedia).noquote() << "cannot play the received" << encoding << "track:" << reason;
        });
        return;
    }
    std::shared_ptr<gst::FrameMailbox> pictures;
    if (track.kind == QLatin1String("video")) {
        track.frames = std::make_shared<VideoFrames>();
        pictures = std::make_shared<gst::FrameMailbox>(taps->link);
        // The picture sink delivers into the mailbox from now on, but the mailbox gets its
        // VideoFrames target only on the UI thread, in the posted lambda below.
        gst::attachPictureSink(branch, picturesName, pictures);
    }
    if (track.kind == QLatin1String("audio") && !taps->mixer && taps->audioRoute)
        taps->audioRoute->adopt(branch);
    gst_bin_add(GST_BIN(taps->pipeline), branch);
    if (track.kind == QLatin1String("audio") && taps->mixer) {
        // The mixer sits in the playback's bin: linking ghosts the way there.
        if (!gst_element_link_pads(branch, "src", taps->mixer, nullptr)) {
            taps->link->post([] { qCWarning(lcRoomMedia) << "cannot mix a received sound into the playback"; });
            // Unlinked, it would stop the whole transport: drop it instead.
            GstElement *drop = gst_element_factory_make("fakesink", nullptr);
            g_object_set(drop, "sync", FALSE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(taps->pipeline), drop);
            gst_element_link(branch, drop);
            gst_element_sync_state_with_parent(drop);
        }
    }
    // The branch is added and brought to the pipeline's state before webrtcbin's pad is linked to
    // it, since buffers are already arriving on that pad.
    gst_element_sync_state_with_parent(branch);
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad, sink);
    gst_object_unref(sink);
    // A branch with an empty kind (the fakesink) stays linked in the pipeline but is not announced
    // to the connection.
    if (linked != GST_PAD_LINK_OK || track.kind.isEmpty()) {
        if (linked != GST_PAD_LINK_OK)
            taps->link->post([encoding] { qCWarning(lcRoomMedia).noquote() << "cannot link the received" << encoding << "track"; });
        return;
    }
    // An extra reference travels with the post, so the branch is still alive when trackReceived
    // gets it on the UI thread.
    auto *held = GST_ELEMENT(gst_object_ref(branch));
    taps->link->post([taps, track, held, pictures] {
        if (pictures)
            pictures->setTarget(track.frames);
        taps->owner->trackReceived(track, held);
    });
}

// Runs synchronously on whichever thread posts the message. Only errors are forwarded, as one text
// of the error message, the source element's name and the last 200 characters of the debug detail;
// every message is unreffed and dropped here, since a sync handler returning GST_BUS_DROP owns the
// message.
GstBusSyncReply onBusMessage(GstBus *, GstMessage *msg, gpointer data)
{
    const PeerTapsPtr taps = tapsOf(data);
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
        GError *err = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(msg, &err, &debug);
        const QString text = QString::fromUtf8(err ? err->message : "media error") + QStringLiteral(" (")
            + QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(msg))) + QStringLiteral(": ") + QString::fromUtf8(debug).right(200)
            + QLatin1Char(')');
        g_clear_error(&err);
        g_free(debug);
        taps->link->post([taps, text] { taps->owner->pipelineFailed(text); });
    }
    gst_message_unref(msg);
    return GST_BUS_DROP;
}

} // namespace

// Each of the three webrtcbin handlers and the bus sync handler gets its own reference to taps.
// Only the signal handler ids are returned, for disconnecting; the sync handler replaces any
// earlier one on this bus, and its reference is freed through dropRefNotify when it is replaced or
// the bus is finalized.
std::vector<unsigned long> watchRoomPeer(GstElement *pipeline, GstElement *webrtc, const std::shared_ptr<PeerTaps> &taps)
{
    std::vector<unsigned long> handlers;
    handlers.push_back(g_signal_connect_data(webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), newRef(taps), dropRef,
                                             GConnectFlags(0)));
    handlers.push_back(g_signal_connect_data(webrtc, "pad-added", G_CALLBACK(onPadAdded), newRef(taps), dropRef, GConnectFlags(0)));
    handlers.push_back(g_signal_connect_data(webrtc, "notify::ice-connection-state", G_CALLBACK(onIceState), newRef(taps),
                                             dropRef, GConnectFlags(0)));
    GstBus *bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, newRef(taps), dropRefNotify);
    gst_object_unref(bus);
    return handlers;
}

} // namespace tellwick::rooms
