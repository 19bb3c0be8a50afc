// The drop shadow drawn from a small blurred box with its middle stretched
// must look like the shadow blurred at full size.

#include "ui/boxshadow.h"

#include <QPainter>
#include <QTest>

using tellwick::BoxShadow;

// Compares the shadow that paintStretched draws against the one render blurs at full size, by
// alpha alone, over a table of box sizes, radii, offsets, blurs, spreads and pixel densities.
class TestBoxShadow : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stretchedMatchesFullSize_data()
    {
        QTest::addColumn<QSizeF>("box");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("spread");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QColor>("color");
        const QColor light = QColor::fromRgba(0x0F121821);
        const QColor dark = QColor::fromRgba(0x59000000);
        QTest::newRow("sign-in card, light") << QSizeF(460, 672) << 24.0 << QPointF(0, 8) << 24.0 << 0.0 << 1.0 << light;
        QTest::newRow("sign-in card, dark") << QSizeF(460, 672) << 24.0 << QPointF(0, 10) << 30.0 << 0.0 << 1.0 << dark;
        QTest::newRow("key") << QSizeF(88, 64) << 16.0 << QPointF(0, 4) << 10.0 << 0.0 << 1.0 << dark;
        QTest::newRow("hairline blur") << QSizeF(300, 40) << 8.0 << QPointF(0, 1) << 2.0 << 0.0 << 1.0 << dark;
        // With no blur the shadow edge is hard, so a misplaced stretched piece would show at full
        // strength; the offset also moves the shadow up and to the right.
        QTest::newRow("no blur, spread") << QSizeF(200, 120) << 12.0 << QPointF(3, -2) << 0.0 << 4.0 << 1.0 << dark;
        // A negative spread shrinks the shadow inside the box outline before it is blurred.
        QTest::newRow("inset spread") << QSizeF(240, 160) << 18.0 << QPointF(0, 6) << 16.0 << -4.0 << 1.0 << dark;
        // At 20 by 20 with a radius of 10 the corner arcs meet, so there is no straight middle
        // left to stretch.
        QTest::newRow("smaller than its corners") << QSizeF(20, 20) << 10.0 << QPointF(0, 4) << 24.0 << 0.0 << 1.0 << dark;
        QTest::newRow("high density") << QSizeF(460, 300) << 24.0 << QPointF(0, 8) << 24.0 << 0.0 << 2.0 << dark;
        // At a density of 1.5 logical edges fall between device pixels, where seams between
        // stretched pieces would appear.
        QTest::newRow("fractional density") << QSizeF(460, 300) << 24.0 << QPointF(0, 8) << 24.0 << 0.0 << 1.5 << dark;
        QTest::newRow("fractional size") << QSizeF(300.5, 120.25) << 12.0 << QPointF(0, 4) << 10.0 << 0.0 << 1.0 << dark;
    }

    void stretchedMatchesFullSize()
    {
        QFETCH(QSizeF, box);
        QFETCH(qreal, radius);
        QFETCH(QPointF, offset);
        QFETCH(qreal, blur);
        QFETCH(qreal, spread);
        QFETCH(qreal, dpr);
        QFETCH(QColor, color);
        BoxShadow sizing;
        sizing.setBlur(blur);
        sizing.setSpread(spread);
        sizing.setOffsetX(offset.x());
        sizing.setOffsetY(offset.y());
        // The margin comes from a BoxShadow set up like the row, so both ways of drawing get the
        // same room around the box for blur, spread and offset.
        const qreal margin = sizing.margin();

        // Converting puts both images in one pixel format, so their scan lines can be read side by
        // side as QRgb words.
        const QImage full = BoxShadow::render(box, radius, color, offset, blur, spread, margin, dpr)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // drawn takes the device-pixel size of full and starts transparent, so any alpha in it
        // comes from paintStretched.
        QImage drawn(full.size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            // Scaling by dpr lets paintStretched work in logical units while the image is in
            // device pixels, the same space render's output uses.
            painter.scale(dpr, dpr);
            BoxShadow::paintStretched(&painter, box, radius, color, offset, blur, spread, margin, dpr);
        }

        // Every pixel within one step of the full blur: no seam, no gap, no
        // shifted corner.
        int worst = 0;
        QPoint at;
        for (int y = 0; y < full.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(full.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            for (int x = 0; x < full.width(); ++x) {
                // Only the alpha channels are compared; the worst difference and where it lies are
                // kept for the failure message.
                const int d = std::abs(qAlpha(a[x]) - qAlpha(b[x]));
                if (d > worst) {
                    worst = d;
                    at = {x, y};
                }
            }
        }
        // A difference of 1 in 255 allows for rounding between the two ways of drawing.
        QVERIFY2(worst <= 1, qPrintable(QStringLiteral("alpha off by %1 at %2,%3 of %4x%5")
                                            .arg(worst)
                                            .arg(at.x())
                                            .arg(at.y())
                                            .arg(full.width())
                                            .arg(full.height())));
    }
};

QTEST_MAIN(TestBoxShadow)
#include "tst_boxshadow.moc"
