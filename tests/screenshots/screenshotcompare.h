#pragma once

// Compares a window as drawn with its reviewed reference image in
// reference/, allowing a few pixels of drift from font hinting; with
// TELLWICK_UPDATE_SCREENSHOTS=1 it writes the reference instead.

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QtTest>

namespace tellwick::testing {

// A pixel differs when one of its channels is further off than this, and an
// image matches when no more than this share of its pixels differ.
constexpr int ChannelTolerance = 24;
constexpr double PixelShare = 0.002;

inline QString referencePath(const QString &name)
{
    return qEnvironmentVariable("TELLWICK_SOURCE_DIR")
        + QStringLiteral("/tests/screenshots/reference/") + name + QStringLiteral(".png");
}

inline QString actualPath(const QString &name)
{
    const QString dir = qEnvironmentVariable("TELLWICK_BUILD_DIR") + QStringLiteral("/tests/screenshots");
    QDir().mkpath(dir);
    return dir + QStringLiteral("/") + name + QStringLiteral(".png");
}

inline void compareWithReference(QQuickWindow &window, const QString &name)
{
    QImage actual = window.grabWindow().convertToFormat(QImage::Format_ARGB32);
    actual.setDevicePixelRatio(1);
    const QString reference = referencePath(name);
    if (qEnvironmentVariableIntValue("TELLWICK_UPDATE_SCREENSHOTS")) {
        QVERIFY(actual.save(reference));
        qInfo("wrote %s", qPrintable(reference));
        return;
    }
    QImage expected(reference);
    QVERIFY2(!expected.isNull(), qPrintable(QStringLiteral("no reference image ") + reference));
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (expected.size() != actual.size()) {
        actual.save(actualPath(name));
        QFAIL(qPrintable(QStringLiteral("%1: size %2x%3, reference %4x%5")
                             .arg(name)
                             .arg(actual.width())
                             .arg(actual.height())
                             .arg(expected.width())
                             .arg(expected.height())));
    }
    qint64 differing = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(actual.constScanLine(y));
        const auto *e = reinterpret_cast<const QRgb *>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            if (std::abs(qRed(a[x]) - qRed(e[x])) > ChannelTolerance
                || std::abs(qGreen(a[x]) - qGreen(e[x])) > ChannelTolerance
                || std::abs(qBlue(a[x]) - qBlue(e[x])) > ChannelTolerance)
                ++differing;
        }
    }
    const qint64 allowed = qint64(PixelShare * actual.width() * actual.height());
    if (differing > allowed) {
        actual.save(actualPath(name));
        QFAIL(qPrintable(QStringLiteral("%1: %2 pixels differ (at most %3); this run's image is %4")
                             .arg(name)
                             .arg(differing)
                             .arg(allowed)
                             .arg(actualPath(name))));
    }
}

} // namespace tellwick::testing
