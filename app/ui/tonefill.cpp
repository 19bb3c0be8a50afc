/*
 * Paints a rounded box filled with a two-stop linear gradient whose ends are given relative to the
 * box; each setter stores a changed value, emits its signal and schedules a repaint, and size
 * changes repaint too.
 */
#include "ui/tonefill.h"

#include <QPainter>
#include <QPainterPath>

namespace tellwick {

ToneFill::ToneFill(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void ToneFill::setStart(const QColor &c)
{
    if (c == m_tone.start)
        return;
    m_tone.start = c;
    Q_EMIT toneChanged();
    update();
}

void ToneFill::setEnd(const QColor &c)
{
    if (c == m_tone.end)
        return;
    m_tone.end = c;
    Q_EMIT toneChanged();
    update();
}

void ToneFill::setRadius(qreal radius)
{
    // Adding 1 to both sides lets qFuzzyCompare handle a zero radius, where comparing against zero
    // directly would never match.
    if (qFuzzyCompare(radius + 1, m_radius + 1))
        return;
    m_radius = radius;
    Q_EMIT radiusChanged();
    update();
}

void ToneFill::setFrom(QPointF p)
{
    if (p == m_from)
        return;
    m_from = p;
    Q_EMIT toneChanged();
    update();
}

void ToneFill::setTo(QPointF p)
{
    if (p == m_to)
        return;
    m_to = p;
    Q_EMIT toneChanged();
    update();
}

void ToneFill::paint(QPainter *painter)
{
    const QRectF box(0, 0, width(), height());
    const auto at = [&box](QPointF p) {
        // Maps -1..1 onto the box edges: in a 200 by 100 box the default start (-0.35, -1) lands
        // at (65, 0).
        return QPointF(box.center().x() + p.x() * box.width() / 2, box.center().y() + p.y() * box.height() / 2);
    };
    QLinearGradient gradient(at(m_from), at(m_to));
    gradient.setColorAt(0, m_tone.start);
    gradient.setColorAt(1, m_tone.end);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(path, gradient);
}

} // namespace tellwick
