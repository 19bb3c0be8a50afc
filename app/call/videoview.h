#pragma once

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

class VideoFrames;
class VideoSurface;

// Draws the newest picture of a video, covering the item (cropped, aspect
// kept) inside rounded corners; the local camera is drawn mirrored, as people
// expect to see themselves. The pictures come from a call's video surface or
// straight from a track's frames (a video room's participants).
class VideoView : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(QObject *frames READ frames WRITE setFrames NOTIFY framesChanged)
    Q_PROPERTY(bool mirrored READ mirrored WRITE setMirrored NOTIFY mirroredChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // True while the surface has a picture to draw.
    Q_PROPERTY(bool showing READ showing NOTIFY showingChanged)
public:
    explicit VideoView(QQuickItem *parent = nullptr);

    QObject *surface() const;
    void setSurface(QObject *surface);
    QObject *frames() const;
    void setFrames(QObject *frames);
    bool mirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    bool showing() const { return m_showing; }

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void surfaceChanged();
    void framesChanged();
    void mirroredChanged();
    void radiusChanged();
    void showingChanged();

private:
    void onFrame();
    // The newest picture of the surface, else of the frames; null for none.
    QImage picture() const;
    QPointer<VideoSurface> m_surface;
    QPointer<VideoFrames> m_frames;
    QMetaObject::Connection m_connection;
    QMetaObject::Connection m_framesConnection;
    bool m_mirrored = false;
    qreal m_radius = 0;
    bool m_showing = false;
};

} // namespace tellwick
