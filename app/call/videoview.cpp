/*
 * Paints the newest picture of whichever source is set, and a surface takes priority over frames.
 * Setting a source replaces the one connection to its frameChanged signal and re-reads the picture
 * at once, so showing follows each new frame. Changing mirrored or radius only triggers a repaint.
 */
#include "call/videoview.h"

#include "media/videoframes.h"
#include "media/videosurface.h"

#include <QPainter>
#include <QPainterPath>

namespace tellwick {

VideoView::VideoView(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setOpaquePainting(false);
}

QObject *VideoView::surface() const
{
    return m_surface.data();
}

void VideoView::setSurface(QObject *surface)
{
    auto *s = qobject_cast<VideoSurface *>(surface);
    // qobject_cast gives null for any object that is not a VideoSurface, so passing any other
    // QObject clears the surface.
    if (s == m_surface)
        return;
    QObject::disconnect(m_connection);
    m_surface = s;
    if (s)
        m_connection = connect(s, &VideoSurface::frameChanged, this, &VideoView::onFrame);
    Q_EMIT surfaceChanged();
    onFrame();
}

QObject *VideoView::frames() const
{
    return m_frames.data();
}

void VideoView::setFrames(QObject *frames)
{
    auto *f = qobject_cast<VideoFrames *>(frames);
    if (f == m_frames)
        return;
    QObject::disconnect(m_framesConnection);
    m_frames = f;
    if (f)
        m_framesConnection = connect(f, &VideoFrames::frameChanged, this, &VideoView::onFrame);
    Q_EMIT framesChanged();
    onFrame();
}

QImage VideoView::picture() const
{
    if (m_surface)
        return m_surface->frame();
    return m_frames ? m_frames->latest() : QImage();
}

void VideoView::setMirrored(bool mirrored)
{
    if (mirrored == m_mirrored)
        return;
    m_mirrored = mirrored;
    Q_EMIT mirroredChanged();
    update();
}

void VideoView::setRadius(qreal radius)
{
    if (qFuzzyCompare(radius, m_radius))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void VideoView::onFrame()
{
    // showingChanged fires only when the view moves between having and not having a picture, while
    // update() runs on every frame.
    const bool showing = !picture().isNull();
    if (showing != m_showing) {
        m_showing = showing;
        Q_EMIT showingChanged();
    }
    update();
}

void VideoView::paint(QPainter *painter)
{
    const QImage frame = picture();
    if (frame.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF bounds(0, 0, width(), height());
    // Cover: the picture fills the item, the overflow is cut off evenly.
    const QSizeF covered = QSizeF(frame.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
    // For example, a 640x480 frame in a 300x300 item scales to 400x300 and starts at x = -50, so
    // 50 pixels are cut from each side.
    const QRectF target(QPointF((width() - covered.width()) / 2, (height() - covered.height()) / 2), covered);
    QPainterPath clip;
    clip.addRoundedRect(bounds, m_radius, m_radius);
    painter->setClipPath(clip);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The flip is applied after the clip is set, so the picture is mirrored about the item's
    // centre without moving out of the clip.
    if (m_mirrored) {
        painter->translate(width(), 0);
        painter->scale(-1, 1);
    }
    painter->drawImage(target, frame);
}

} // namespace tellwick
