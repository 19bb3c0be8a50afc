#pragma once

#include "media/gst/uithread.h"
#include "media/videoframes.h"

#include <QImage>
#include <QString>

#include <deque>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
typedef struct _GstPad GstPad;

namespace tellwick::gst {

// Counts the video frames passing one point of a pipeline, from any
// thread: the picture size and the frames of the last second.
class FrameMeter
{
public:
    struct Figures
    {
        int width = 0;
        int height = 0;
        int framesPerSecond = 0;
        quint64 frames = 0; // since the start
    };

    void count(int width, int height, qint64 nowMs);
    Figures figures(qint64 nowMs) const;

private:
    void forget(qint64 nowMs) const;
    mutable std::mutex m_mutex;
    mutable std::deque<qint64> m_recent; // when the frames of the last second passed, ms
    int m_width = 0;
    int m_height = 0;
    quint64 m_frames = 0;
};

// Counts the frames on `pad` (a raw video or encoded pad with a size in its
// caps) into `meter`.
void meterPad(GstPad *pad, std::shared_ptr<FrameMeter> meter);

// Hands the newest picture of an appsink to a track's VideoFrames on the UI
// thread. Frames that arrive faster than the UI thread takes them replace
// each other; frames before the target is known wait (the newest only).
class FrameMailbox : public std::enable_shared_from_this<FrameMailbox>
{
public:
    explicit FrameMailbox(UiLinkPtr link) : m_link(std::move(link)) {}

    // On the UI thread: where pictures go from now on.
    void setTarget(std::weak_ptr<VideoFrames> target);
    // From a streaming thread.
    void deliver(QImage frame);

private:
    void postLocked();
    UiLinkPtr m_link;
    std::mutex m_mutex;
    std::weak_ptr<VideoFrames> m_target;
    bool m_hasTarget = false;
    QImage m_pending;
    bool m_posted = false;
};

// The description of the end of a branch that draws pictures: converts to
// 32-bit RGB and ends in an appsink named `name` that keeps only the newest
// frame.
QString pictureSinkDescription(const QString &name);
// Feeds the pictures of that appsink (found in `bin` by its name) into
// `mailbox`; false when the bin has no such appsink.
bool attachPictureSink(GstElement *bin, const QString &name, std::shared_ptr<FrameMailbox> mailbox);

// The monotonic clock the meters count with, ms.
qint64 monotonicMs();

} // namespace tellwick::gst
