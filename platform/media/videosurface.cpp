#include "media/videosurface.h"

namespace tellwick {

VideoSurface::~VideoSurface()
{
    QObject::disconnect(m_connection);
}

void VideoSurface::release()
{
    showNothing();
    m_prepared = false;
}

void VideoSurface::show(std::shared_ptr<MediaStream> stream)
{
    std::shared_ptr<VideoFrames> frames;
    if (stream)
        for (const auto &track : stream->videoTracks())
            if ((frames = track->frames()))
                break;
    m_stream = std::move(stream);
    if (frames == m_frames)
        return;
    QObject::disconnect(m_connection);
    m_frames = std::move(frames);
    if (m_frames)
        m_connection = connect(m_frames.get(), &VideoFrames::frameChanged, this, &VideoSurface::frameChanged);
    Q_EMIT frameChanged();
}

} // namespace tellwick
