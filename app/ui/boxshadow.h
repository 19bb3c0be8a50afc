#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// One drop shadow of a rounded box, blurred in software so that it draws the
// same on every scene graph backend (the software renderer has no shader
// effects). The item covers the box plus `margin` on every side; place it at
// -margin from the box. Only a box just large enough for the corners is
// blurred; its middle row and column are stretched to the item's size (the
// shadow does not change along a straight edge). Those images are shared
// between items of the same shape, so a keypad of twelve keys blurs once and
// a resized card not at all.
class BoxShadow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetX READ offsetX WRITE setOffsetX NOTIFY shapeChanged)
    Q_PROPERTY(qreal offsetY READ offsetY WRITE setOffsetY NOTIFY shapeChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY shapeChanged)
    Q_PROPERTY(qreal spread READ spread WRITE setSpread NOTIFY shapeChanged)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY shapeChanged)
    Q_PROPERTY(qreal margin READ margin NOTIFY shapeChanged)
public:
    explicit BoxShadow(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &c);
    qreal offsetX() const { return m_offsetX; }
    void setOffsetX(qreal v);
    qreal offsetY() const { return m_offsetY; }
    void setOffsetY(qreal v);
    qreal blur() const { return m_blur; }
    void setBlur(qreal v);
    qreal spread() const { return m_spread; }
    void setSpread(qreal v);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal v);

    // Room the shadow needs beyond the box on each side.
    qreal margin() const;
    // The Gaussian deviation for a blur radius, as the usual box-shadow
    // convention has it.
    static qreal sigmaFor(qreal blur);
    // The shadow of a box of this size as an image covering box + margin.
    static QImage render(QSizeF box, qreal cornerRadius, const QColor &color, QPointF offset, qreal blur,
                         qreal spread, qreal margin, qreal devicePixelRatio);
    // The same shadow drawn at (0, 0) from the stretched image of a smaller
    // box, as the item draws it.
    static void paintStretched(QPainter *painter, QSizeF box, qreal cornerRadius, const QColor &color,
                               QPointF offset, qreal blur, qreal spread, qreal margin, qreal devicePixelRatio);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void shapeChanged();

private:
    void set(qreal &field, qreal v);

    QColor m_color = Qt::transparent;
    qreal m_offsetX = 0;
    qreal m_offsetY = 0;
    qreal m_blur = 0;
    qreal m_spread = 0;
    qreal m_cornerRadius = 0;
};

} // namespace tellwick
