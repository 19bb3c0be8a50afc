/*
 * Paints five vertical white bars with round caps whose positions, lengths and stroke all scale
 * from the item's width. The static helpers give the same geometry without a painter.
 */
#include "ui/brandbars.h"

#include <QPainter>
#include <QPen>

#include <array>

namespace tellwick {

namespace {

struct Bar {
    qreal x, y1, y2;
};

constexpr std::array<Bar, 5> Bars{{
    {5.07, 8.87, 15.17},
    {8.53, 6.07, 17.97},
    {12.0, 3.13, 20.9},
    {15.47, 6.73, 17.3},
    {18.93, 8.2, 15.83},
}};

// One grid unit is 72 % of the width split over 24 units; at width 100 a unit is 3.
qreal unitFor(qreal w)
{
    return 0.72 * w / 24;
}

} // namespace

BrandBars::BrandBars(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // Only width changes trigger a repaint, because every coordinate and the stroke come from
    // width() and height is never read.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
}

qreal BrandBars::strokeWidth(qreal canvasWidth)
{
    return 2 * unitFor(canvasWidth);
}

QList<QLineF> BrandBars::bars(qreal w)
{
    const qreal a = unitFor(w);
    // The inset is the same on both axes. At width 100 it is 14, so the middle bar runs from (50,
    // 23.39) to (50, 76.7) with a stroke of 6.
    const qreal d = 0.14 * w;
    QList<QLineF> lines;
    for (const Bar &bar : Bars)
        lines.append(QLineF(bar.x * a + d, bar.y1 * a + d, bar.x * a + d, bar.y2 * a + d));
    return lines;
}

void BrandBars::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing);
    QPen pen(Qt::white, strokeWidth(width()));
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->drawLines(bars(width()));
}

} // namespace tellwick
