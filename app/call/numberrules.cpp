/*
 * Turns typed text into a dialling target and sorts targets into kinds. normalise keeps only
 * digits and "+", then chooses international form unless the result is an extension. The
 * predicates look only at length, the first digit and whether every character is a digit.
 * callTarget joins a number to the line's domain.
 */
#include "call/numberrules.h"

namespace tellwick::numbers {

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

QString normalise(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (trimmed.startsWith(QLatin1String("sip:")))
        return trimmed;
    QString kept;
    for (const QChar c : trimmed) {
        if ((c >= u'0' && c <= u'9') || c == u'+')
            kept += c;
    }
    if (kept.isEmpty())
        return {};
    // Extensions are checked before any prefix rule, so "0123" (four digits) stays "0123" instead
    // of becoming "+353123".
    if (isExtension(kept) || kept.startsWith(u'+'))
        return kept;
    if (kept.startsWith(QLatin1String("00")))
        return u'+' + kept.mid(2);
    // The single leading zero is replaced, so "0871234567" becomes "+353" followed by "871234567".
    if (kept.startsWith(u'0'))
        return QStringLiteral("+353") + kept.mid(1);
    if (kept.startsWith(QLatin1String("353")))
        return u'+' + kept;
    return QStringLiteral("+353") + kept;
}

bool isExtension(const QString &normalised)
{
    return normalised.size() >= 2 && normalised.size() <= 5 && allDigits(normalised);
}

bool isRoom(const QString &normalised)
{
    return normalised.size() == 4 && normalised.startsWith(u'8') && allDigits(normalised);
}

bool canVideo(const QString &normalised)
{
    return isExtension(normalised) && !normalised.startsWith(u'6') && !isRoom(normalised)
        && normalised != QLatin1String("112") && normalised != QLatin1String("999");
}

QString callTarget(const QString &normalised, const QString &lineUri)
{
    if (normalised.startsWith(QLatin1String("sip:")))
        return normalised;
    const QString uri = lineUri.trimmed();
    const qsizetype at = uri.lastIndexOf(u'@');
    const QString domain = at < 0 ? uri : uri.mid(at + 1);
    return QStringLiteral("sip:") + normalised + u'@' + domain;
}

} // namespace tellwick::numbers
