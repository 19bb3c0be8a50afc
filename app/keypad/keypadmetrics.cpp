/*
 * Supplies the dial pad's fixed layout data to QML: the key rows, the key size picked from the
 * window height, and the letters shown under each digit.
 */
#include "keypad/keypadmetrics.h"

#include <QHash>

namespace tellwick {

QStringList KeypadMetrics::rows()
{
    // Four rows of three keys, top to bottom; each string is read one character per key.
    return {QStringLiteral("123"), QStringLiteral("456"), QStringLiteral("789"), QStringLiteral("*0#")};
}

qreal KeypadMetrics::keySize(qreal windowHeight)
{
    // Both bounds are strict, so a height of exactly 640 already gets 68 and exactly 740 gets 76.
    if (windowHeight < 640)
        return 60;
    if (windowHeight < 740)
        return 68;
    return 76;
}

QString KeypadMetrics::lettersFor(const QString &digit)
{
    static const QHash<QString, QString> letters{
        {QStringLiteral("2"), QStringLiteral("ABC")}, {QStringLiteral("3"), QStringLiteral("DEF")},
        {QStringLiteral("4"), QStringLiteral("GHI")}, {QStringLiteral("5"), QStringLiteral("JKL")},
        {QStringLiteral("6"), QStringLiteral("MNO")}, {QStringLiteral("7"), QStringLiteral("PQRS")},
        {QStringLiteral("8"), QStringLiteral("TUV")}, {QStringLiteral("9"), QStringLiteral("WXYZ")},
        {QStringLiteral("0"), QStringLiteral("+")},
    };
    return letters.value(digit, QStringLiteral(" "));
}

} // namespace tellwick
