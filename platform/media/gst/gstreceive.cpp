/*
 * Builds a decode branch for each stream that webrtcbin exposes while receiving, on the streaming
 * thread, and passes the result to the UI thread. onPadAdded reads the new pad's caps to find the
 * encoding and to record the media kind of its SSRC in the shared Taps. It also attaches a probe
 * that counts packets by payload type, picks a branch description by encoding, then adds that
 * branch to the pipeline and links it. Logging and the owner are reached only through work posted
 * on taps->link, and every map in Taps is changed under its mutex.
 */
#include "media/gst/gstreceive.h"

#include "media/gst/gstbins.h"
#include "media/gst/gstcodecs.h"
#include "media/gst/gstpeerconnection.h"
#include "media/gst/gsttaps.h"
#include "media/gst/gsttracks.h"
#include "media/gst/gstvideo.h"

#include <gst/gst.h>
#include <gst/rtp/rtp.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcMedia)

namespace tellwick::gst {

const QString remoteLevelName = QStringLiteral("remoteLevel");

namespace {

// Used both as the sink's name in the VP8 description and as the name attachPictureSink looks up,
// so the two must match.
const QString picturesName = QStringLiteral("pictures");

// Maps each buffer as RTP only to read its payload type. A buffer that fails to map is not
// counted, and every buffer is passed on.
GstPadProbeReturn countRtp(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
    if (buffer && gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
        const int pt = gst_rtp_buffer_get_payload_type(&rtp);
        // Unmapped before the lock is taken, so the map is not held while waiting for the mutex.
        gst_rtp_buffer_unmap(&rtp);
        Taps &taps = *tapsOf(data);
        std::lock_guard lock(taps.mutex);
        ++taps.packetsByPayload[pt];
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    const std::shared_ptr<Taps> taps = tapsOf(data);
    // Only source pads carry received media, so any other pad gets no branch.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    // A fresh pad may have no negotiated caps yet; the query reports what it can produce instead.
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString encoding;
    if (caps && !gst_caps_is_empty(caps)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        // Upper-cased so the comparisons below match regardless of case. A missing encoding-name
        // gives an empty string, which falls through to the fakesink branch.
        encoding = QString::fromUtf8(gst_structure_get_string(s, "encoding-name")).toUpper();
        guint ssrc = 0;
        if (gst_structure_get_uint(s, "ssrc", &ssrc)) {
            std::lock_guard lock(taps->mutex);
            // toReports reads this map to give each RTP report its kind by SSRC.
            taps->kindBySsrc[ssrc] = QString::fromUtf8(gst_structure_get_string(s, "media"));
        }
    }
    if (caps)
        gst_caps_unref(caps);
    // The probe holds its own Taps reference, freed by dropTapsRefNotify when the probe goes, so
    // counting never depends on this call's reference.
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, countRtp, newTapsRef(taps), dropTapsRefNotify);

    QString kind;
    QString description;
    if (const AudioCodec *codec = audioCodec(encoding)) {
        kind = QStringLiteral("audio");
        // Decoded on the jitter buffer's own output thread (a queue here
        // only added a thread hop per packet), then brought to the output's
        // rate. The level element gives the received sound's level to the
        // statistics.
        description = codec->decoder
            + QStringLiteral(" ! audioconvert ! audioresample ! "
                             "level name=%1 interval=100000000 post-messages=true ! volume name=gate ! ")
                  .arg(remoteLevelName)
            + taps->audioSink;
    } else if (encoding == QLatin1String("VP8")) {
        kind = QStringLiteral("video");
        // The decoder is named so that its output can be metered below. "gate" is the valve that
        // RemoteTrack opens and closes.
        description = QStringLiteral("queue ! rtpvp8depay ! vp8dec name=decoder ! valve name=gate ! ") + pictureSinkDescription(picturesName);
    } else if (encoding == QLatin1String("TELEPHONE-EVENT")) {
        // DTMF events are depayloaded and discarded. kind stays empty, so no track is made.
        description = QStringLiteral("queue ! rtpdtmfdepay ! fakesink sync=false async=false");
    } else {
        // Any other encoding drains into a fakesink so the pad is still linked. No track is made.
        description = QStringLiteral("fakesink sync=false async=false");
    }
    QString reason;
    GstElement *branch = parseBin(description, &reason);
    if (!branch) {
        // On failure nothing is added to the pipeline and the pad stays unlinked.
        taps->link->post([taps, encoding, reason] {
            qCWarning(lcMedia).noquote() << "cannot play the received" << encoding << "stream:" << reason;
        });
        return;
    }
    // Pictures and frame counts are tapped before the branch runs.
    std::shared_ptr<FrameMailbox> pictures;
    if (kind == QLatin1String("video")) {
        pictures = std::make_shared<FrameMailbox>(taps->link);
        attachPictureSink(branch, picturesName, pictures);
        if (GstElement *decoder = gst_bin_get_by_name(GST_BIN(branch), "decoder")) {
            GstPad *decoded = gst_element_get_static_pad(decoder, "src");
            meterPad(decoded, taps->receivedVideo);
            gst_object_unref(decoded);
            gst_object_unref(decoder);
        }
    }
    if (kind == QLatin1String("audio") && taps->audioRoute)
        taps->audioRoute->adopt(branch);
    gst_bin_add(GST_BIN(taps->pipeline), branch);
    // Brings the branch up to the pipeline's current state, because data already flows on the pad.
    gst_element_sync_state_with_parent(branch);
    GstPad *sink = gst_element_get_static_pad(branch, "sink");
    const GstPadLinkReturn linked = gst_pad_link(pad, sink);
    gst_object_unref(sink);
    if (linked != GST_PAD_LINK_OK) {
        taps->link->post([encoding] { qCWarning(lcMedia).noquote() << "cannot link the received" << encoding << "stream"; });
        return;
    }
    // Telephone-event and unknown branches end here: they are linked, but they get no track.
    if (kind.isEmpty())
        return;
    // An extra reference travels with the posted work so the branch stays alive until the UI
    // thread has used it. It is released when the last copy of that work is destroyed.
    std::shared_ptr<GstElement> held(GST_ELEMENT(gst_object_ref(branch)), [](GstElement *e) { gst_object_unref(e); });
    taps->link->post([taps, kind, held, pictures] { taps->owner->onRemotePad(kind, held.get(), pictures); });
}

} // namespace tellwick::gst
