#pragma once

#include "media/peerconnection.h"
#include "media/videoframes.h"

#include <QImage>
#include <QMetaObject>
#include <QObject>

#include <memory>

namespace tellwick {

// A surface a call's video is drawn on: it shows the first video track of
// one stream (or nothing) and tells its view when there is a new picture.
class VideoSurface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY frameChanged)
public:
    explicit VideoSurface(QObject *parent = nullptr) : QObject(parent) {}
    ~VideoSurface() override;

    void prepare() { m_prepared = true; }
    // Shows nothing and stops being a surface until prepared again.
    void release();
    bool isPrepared() const { return m_prepared; }

    // Shows the stream's first video track; a stream without one (or null)
    // shows nothing.
    void show(std::shared_ptr<MediaStream> stream);
    void showNothing() { show(nullptr); }
    const std::shared_ptr<MediaStream> &stream() const { return m_stream; }

    // The newest picture; null while there is none.
    QImage frame() const { return m_frames ? m_frames->latest() : QImage(); }
    bool showing() const { return !frame().isNull(); }

Q_SIGNALS:
    void frameChanged();

private:
    bool m_prepared = false;
    std::shared_ptr<MediaStream> m_stream;
    std::shared_ptr<VideoFrames> m_frames;
    QMetaObject::Connection m_connection;
};

} // namespace tellwick
