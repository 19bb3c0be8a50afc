#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// The sizes and labels of the dial pad: the key size the narrow keypad tab
// takes from the window's height, the spacing and type that follow from a key
// size, and the letters under the digits.
class KeypadMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList rows READ rows CONSTANT)
public:
    explicit KeypadMetrics(QObject *parent = nullptr) : QObject(parent) {}

    static QStringList rows();
    // 60 below a window height of 640, 68 below 740, else 76.
    Q_INVOKABLE static qreal keySize(qreal windowHeight);
    // The wide layout's keypad pane: 72 when the pane is at least 700 high, else 64.
    Q_INVOKABLE static qreal paneKeySize(qreal paneHeight) { return paneHeight >= 700 ? 72 : 64; }
    // Space on each side of every key.
    Q_INVOKABLE static qreal keyMargin(qreal keySize) { return 0.18 * keySize; }
    // Space between rows.
    Q_INVOKABLE static qreal rowGap(qreal keySize) { return keySize >= 72 ? 14 : 10; }
    Q_INVOKABLE static qreal digitSize(qreal keySize) { return 0.42 * keySize; }
    Q_INVOKABLE static bool showsLetters(qreal keySize) { return keySize >= 64; }
    Q_INVOKABLE static qreal letterSize(qreal keySize) { return keySize >= 72 ? 10 : 9.5; }
    // "ABC" for "2" and so on, "+" for "0"; a single space for the keys
    // without letters so that every digit sits at the same height.
    Q_INVOKABLE static QString lettersFor(const QString &digit);
    // The pad's natural size for a key size.
    Q_INVOKABLE static qreal padWidth(qreal keySize) { return 3 * (keySize + 2 * keyMargin(keySize)); }
    Q_INVOKABLE static qreal padHeight(qreal keySize) { return 4 * keySize + 3 * rowGap(keySize); }
};

} // namespace tellwick
