/*
 * Carries video out of GStreamer's streaming threads. A buffer probe counts frames into a
 * FrameMeter. An appsink callback copies each sample into a QImage for a FrameMailbox, which posts
 * only the newest picture to the UI thread. Each callback's user data is a heap-allocated
 * shared_ptr freed through a destroy notify, so the meter or mailbox lives as long as the probe or
 * callbacks. attachPictureSink finds, by name, the appsink that pictureSinkDescription writes.
 */
#include "media/gst/gstvideo.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <QElapsedTimer>

namespace tellwick::gst {

namespace {

constexpr qint64 meterWindowMs = 1000;

GstPadProbeReturn onMeteredBuffer(GstPad *pad, GstPadProbeInfo *, gpointer data)
{
    auto &meter = *static_cast<std::shared_ptr<FrameMeter> *>(data);
    int width = 0;
    int height = 0;
    // Without caps or size fields, 0×0 is passed and count keeps the last known size.
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (const GstStructure *s = gst_caps_get_structure(caps, 0)) {
            gst_structure_get_int(s, "width", &width);
            gst_structure_get_int(s, "height", &height);
        }
        gst_caps_unref(caps);
    }
    meter->count(width, height, monotonicMs());
    return GST_PAD_PROBE_OK;
}

void dropMeterRef(gpointer data) { delete static_cast<std::shared_ptr<FrameMeter> *>(data); }

// A copy of a BGRx/RGBx-in-memory frame as a QImage (the buffer goes back
// to the pipeline).
QImage toImage(GstSample *sample)
{
    GstCaps *caps = gst_sample_get_caps(sample);
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // This is a view over the mapped plane, so it must be copied before the unmap ends the
    // mapping. Format_RGB32 matches the BGRx that the sink description forces.
    const QImage view(static_cast<const uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    QImage copy = view.copy();
    gst_video_frame_unmap(&frame);
    return copy;
}

GstFlowReturn onNewSample(GstAppSink *sink, gpointer data)
{
    auto &mailbox = *static_cast<std::shared_ptr<FrameMailbox> *>(data);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    QImage image = toImage(sample);
    gst_sample_unref(sample);
    if (!image.isNull())
        mailbox->deliver(std::move(image));
    return GST_FLOW_OK;
}

void dropMailboxRef(gpointer data) { delete static_cast<std::shared_ptr<FrameMailbox> *>(data); }

} // namespace

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void FrameMeter::count(int width, int height, qint64 nowMs)
{
    std::lock_guard lock(m_mutex);
    if (width > 0 && height > 0) {
        m_width = width;
        m_height = height;
    }
    ++m_frames;
    m_recent.push_back(nowMs);
    // Example: at now 2500 with stamps 1400, 1500 and 2000, forget drops those at or below 1500,
    // leaving one frame in the last second.
    forget(nowMs);
}

FrameMeter::Figures FrameMeter::figures(qint64 nowMs) const
{
    std::lock_guard lock(m_mutex);
    // Trimming here too lets a meter whose frames stopped fall to 0 frames per second; the method
    // is const, hence the mutable deque.
    forget(nowMs);
    return Figures{m_width, m_height, int(m_recent.size()), m_frames};
}

void FrameMeter::forget(qint64 nowMs) const
{
    while (!m_recent.empty() && m_recent.front() <= nowMs - meterWindowMs)
        m_recent.pop_front();
}

void meterPad(GstPad *pad, std::shared_ptr<FrameMeter> meter)
{
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, onMeteredBuffer, new std::shared_ptr<FrameMeter>(std::move(meter)),
                      dropMeterRef);
}

void FrameMailbox::setTarget(std::weak_ptr<VideoFrames> target)
{
    std::lock_guard lock(m_mutex);
    m_target = std::move(target);
    m_hasTarget = true;
    if (!m_pending.isNull())
        postLocked();
}

void FrameMailbox::deliver(QImage frame)
{
    std::lock_guard lock(m_mutex);
    // Replaces any picture not yet taken, so only the newest is kept.
    m_pending = std::move(frame);
    if (m_hasTarget)
        postLocked();
}

void FrameMailbox::postLocked()
{
    // At most one post is in flight; later frames only replace m_pending and go with that post.
    if (m_posted)
        return;
    m_posted = true;
    // Capturing shared_from_this keeps the mailbox alive until the posted function runs, so a
    // mailbox must be owned by a shared_ptr.
    m_link->post([self = shared_from_this()] {
        QImage frame;
        std::shared_ptr<VideoFrames> target;
        {
            std::lock_guard lock(self->m_mutex);
            // Cleared under the lock so a frame delivered after this point takes a new post;
            // present runs outside the lock, and a frame whose target is gone is dropped.
            self->m_posted = false;
            frame = std::exchange(self->m_pending, QImage());
            target = self->m_target.lock();
        }
        if (target && !frame.isNull())
            target->present(std::move(frame));
    });
}

QString pictureSinkDescription(const QString &name)
{
    // BGRx in memory is QImage's RGB32 on little-endian machines.
    return QStringLiteral("videoconvert ! video/x-raw,format=BGRx ! appsink name=%1 sync=false async=false "
                          "max-buffers=1 drop=true enable-last-sample=false")
        .arg(name);
}

bool attachPictureSink(GstElement *bin, const QString &name, std::shared_ptr<FrameMailbox> mailbox)
{
    GstElement *sink = gst_bin_get_by_name(GST_BIN(bin), name.toUtf8().constData());
    if (!sink)
        return false;
    GstAppSinkCallbacks callbacks = {};
    callbacks.new_sample = onNewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new std::shared_ptr<FrameMailbox>(std::move(mailbox)),
                               dropMailboxRef);
    gst_object_unref(sink);
    return true;
}

} // namespace tellwick::gst
