#include "ui/boxshadow.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tellwick {

namespace {

// Three box blurs in a row come within a few percent of a Gaussian.
std::array<int, 3> boxSizes(double sigma)
{
    const int n = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i)
        sizes[i] = i < m ? lower : upper;
    return sizes;
}

// One box blur of the given radius along rows (or columns) of an 8-bit mask.
void boxBlur(std::vector<float> &src, std::vector<float> &dst, int w, int h, int r, bool horizontal)
{
    if (r <= 0) {
        dst = src;
        return;
    }
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    const float scale = 1.0f / float(2 * r + 1);
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> float & {
            return horizontal ? src[size_t(line) * w + i] : src[size_t(i) * w + line];
        };
        const auto out = [&](int i) -> float & {
            return horizontal ? dst[size_t(line) * w + i] : dst[size_t(i) * w + line];
        };
        float sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            out(i) = sum * scale;
            const int add = i + r + 1;
            const int drop = i - r;
            sum += (add < length ? at(add) : 0.0f) - (drop >= 0 ? at(drop) : 0.0f);
        }
    }
}

} // namespace

BoxShadow::BoxShadow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &BoxShadow::shapeChanged, this, [this] { update(); });
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void BoxShadow::set(qreal &field, qreal v)
{
    if (qFuzzyCompare(field + 1, v + 1))
        return;
    field = v;
    Q_EMIT shapeChanged();
}

void BoxShadow::setColor(const QColor &c)
{
    if (c == m_color)
        return;
    m_color = c;
    Q_EMIT shapeChanged();
}

void BoxShadow::setOffsetX(qreal v) { set(m_offsetX, v); }
void BoxShadow::setOffsetY(qreal v) { set(m_offsetY, v); }
void BoxShadow::setBlur(qreal v) { set(m_blur, std::max<qreal>(0, v)); }
void BoxShadow::setSpread(qreal v) { set(m_spread, v); }
void BoxShadow::setCornerRadius(qreal v) { set(m_cornerRadius, std::max<qreal>(0, v)); }

qreal BoxShadow::sigmaFor(qreal blur)
{
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

qreal BoxShadow::margin() const
{
    return std::ceil(3 * sigmaFor(m_blur) + std::max<qreal>(0, m_spread) + std::max(std::abs(m_offsetX), std::abs(m_offsetY)));
}

QImage BoxShadow::render(QSizeF box, qreal cornerRadius, const QColor &color, QPointF offset, qreal blur, qreal spread,
                         qreal margin, qreal dpr)
{
    const QSize pixels((QSizeF(box.width() + 2 * margin, box.height() + 2 * margin) * dpr).toSize());
    if (pixels.isEmpty())
        return {};
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        const QRectF shape = QRectF(QPointF(margin, margin), box).translated(offset).adjusted(-spread, -spread, spread, spread);
        const qreal r = std::min({cornerRadius + spread, shape.width() / 2, shape.height() / 2});
        QPainterPath path;
        path.addRoundedRect(shape, std::max<qreal>(0, r), std::max<qreal>(0, r));
        p.fillPath(path, Qt::black);
    }
    const int w = pixels.width(), h = pixels.height();
    std::vector<float> a(size_t(w) * h), b(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[size_t(y) * w + x] = line[x];
    }
    if (const qreal sigma = sigmaFor(blur) * dpr; sigma > 0) {
        for (const int size : boxSizes(sigma)) {
            const int r = (size - 1) / 2;
            boxBlur(a, b, w, h, r, true);
            boxBlur(b, a, w, h, r, false);
        }
    }
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    const QRgb c = color.rgba();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double coverage = std::clamp(a[size_t(y) * w + x] / 255.0f, 0.0f, 1.0f);
            const int alpha = int(std::lround(qAlpha(c) * coverage));
            line[x] = qPremultiply(qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

void BoxShadow::paint(QPainter *painter)
{
    if (m_color.alpha() == 0)
        return;
    const qreal m = margin();
    const QSizeF box(width() - 2 * m, height() - 2 * m);
    if (box.width() <= 0 || box.height() <= 0)
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    paintStretched(painter, box, m_cornerRadius, m_color, {m_offsetX, m_offsetY}, m_blur, m_spread, m, dpr);
}

void BoxShadow::paintStretched(QPainter *painter, QSizeF box, qreal cornerRadius, const QColor &color, QPointF offset,
                               qreal blur, qreal spread, qreal margin, qreal dpr)
{
    // Rows and columns further than `edge` from the box's sides lie beside a
    // straight edge: past the corner's curve, the offset and the blur's
    // reach. A box of 2 * edge + 1 keeps one such row and column in its
    // middle; it is made smaller than the real one by whole device pixels,
    // so that its far edges fall on the same fractions of a pixel.
    int reach = 0;
    if (const qreal sigma = sigmaFor(blur) * dpr; sigma > 0)
        for (const int size : boxSizes(sigma))
            reach += (size - 1) / 2;
    const qreal edge = std::ceil(cornerRadius + std::abs(spread) + std::max(std::abs(offset.x()), std::abs(offset.y()))
                                 + reach / dpr)
                       + 1;
    const auto core = [&](qreal length) {
        const qreal cut = std::floor((length - (2 * edge + 1)) * dpr);
        return cut > 0 ? length - cut / dpr : length;
    };
    const QSizeF small(core(box.width()), core(box.height()));

    static QCache<QString, QImage> cache(64);
    const QString key = QStringLiteral("%1x%2 r%3 c%4 o%5,%6 b%7 s%8 d%9")
                            .arg(small.width())
                            .arg(small.height())
                            .arg(cornerRadius)
                            .arg(color.rgba())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(blur)
                            .arg(spread)
                            .arg(dpr);
    QImage *image = cache.object(key);
    if (!image) {
        image = new QImage(render(small, cornerRadius, color, offset, blur, spread, margin, dpr));
        cache.insert(key, image);
    }
    if (image->isNull())
        return;

    // Nine pieces: the corners as they are, the edges stretched along, the
    // middle both ways. Sources are in the image's pixels, targets in the
    // item's units.
    const int w = image->width(), h = image->height();
    const int left = std::min(w - 1, int(std::lround((margin + std::min(edge, small.width() / 2)) * dpr)));
    const int top = std::min(h - 1, int(std::lround((margin + std::min(edge, small.height() / 2)) * dpr)));
    const QSizeF full(box.width() + 2 * margin, box.height() + 2 * margin);
    const int sx[4] = {0, left, left + 1, w};
    const int sy[4] = {0, top, top + 1, h};
    const qreal tx[4] = {0, left / dpr, full.width() - (w - left - 1) / dpr, full.width()};
    const qreal ty[4] = {0, top / dpr, full.height() - (h - top - 1) / dpr, full.height()};
    painter->save();
    // A stretched row repeats exactly; smoothing would blend its ends.
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const QRectF target(QPointF(tx[i], ty[j]), QPointF(tx[i + 1], ty[j + 1]));
            const QRectF source(QPointF(sx[i], sy[j]), QPointF(sx[i + 1], sy[j + 1]));
            if (target.isValid() && source.isValid())
                painter->drawImage(target, *image, source);
        }
    painter->restore();
}

} // namespace tellwick
