#pragma once

#include <QImage>
#include <QObject>

namespace tellwick {

// The pictures of one video track for the surfaces that show it. Only the
// newest frame is kept: a surface that draws slower than frames arrive skips
// the ones in between. Lives on the UI thread; the engine hands frames over
// from its own threads through its UI link.
class VideoFrames : public QObject
{
    Q_OBJECT
public:
    explicit VideoFrames(QObject *parent = nullptr) : QObject(parent) {}

    QImage latest() const { return m_latest; }
    // Frames presented so far.
    quint64 count() const { return m_count; }

    void present(QImage frame)
    {
        m_latest = std::move(frame);
        ++m_count;
        Q_EMIT frameChanged();
    }

Q_SIGNALS:
    void frameChanged();

private:
    QImage m_latest;
    quint64 m_count = 0;
};

} // namespace tellwick
