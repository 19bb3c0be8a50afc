#pragma once

#include <QLineF>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The five white bars of the built-in business mark, drawn on a 24 by 24
// grid scaled to 72 % of the canvas and inset by 14 % on each side. The
// drawing depends on the size alone.
class BrandBars : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BrandBars(QQuickItem *parent = nullptr);

    // Stroke width for a canvas this wide.
    static qreal strokeWidth(qreal canvasWidth);
    // The bars' centre lines for a canvas this wide.
    static QList<QLineF> bars(qreal canvasWidth);

    void paint(QPainter *painter) override;
};

} // namespace tellwick
