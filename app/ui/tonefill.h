#pragma once

#include "ui/palette.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// A rounded box filled with a tone's gradient, which runs from just left of
// the top centre to just right of the bottom centre (a slant that Qt Quick's
// own gradients, vertical or horizontal only, cannot draw).
class ToneFill : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor start READ start WRITE setStart NOTIFY toneChanged)
    Q_PROPERTY(QColor end READ end WRITE setEnd NOTIFY toneChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // The gradient's ends in box-relative coordinates (-1 left or top edge,
    // 1 right or bottom edge); by default a tone's slant.
    Q_PROPERTY(QPointF from READ from WRITE setFrom NOTIFY toneChanged)
    Q_PROPERTY(QPointF to READ to WRITE setTo NOTIFY toneChanged)
public:
    explicit ToneFill(QQuickItem *parent = nullptr);

    QColor start() const { return m_tone.start; }
    void setStart(const QColor &c);
    QColor end() const { return m_tone.end; }
    void setEnd(const QColor &c);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);

    QPointF from() const { return m_from; }
    void setFrom(QPointF p);
    QPointF to() const { return m_to; }
    void setTo(QPointF p);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void toneChanged();
    void radiusChanged();

private:
    Tone m_tone;
    qreal m_radius = 0;
    QPointF m_from = Tone::gradientFrom();
    QPointF m_to = Tone::gradientTo();
};

} // namespace tellwick
