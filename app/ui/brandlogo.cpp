/*
 * Holds one image and paints it as large as fits inside the item, aspect ratio kept, centred on
 * whichever axis has room left; setImage repaints only when the image differs.
 */
#include "ui/brandlogo.h"

#include <QPainter>

namespace tellwick {

BrandLogo::BrandLogo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void BrandLogo::setImage(const QImage &image)
{
    if (image == m_image)
        return;
    m_image = image;
    Q_EMIT imageChanged();
    update();
}

void BrandLogo::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    // For example, a 200 by 100 image in a 50 by 50 item becomes 50 by 25 and is drawn 12.5 from
    // the top.
    const QSizeF fitted = QSizeF(m_image.size()).scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace tellwick
