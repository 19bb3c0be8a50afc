/*
 * Matches a caller's number against the phone book and turns a call identity into the text shown
 * for the other party, falling back to the identity itself or a withheld label.
 */
#include "line/callparty.h"

namespace tellwick::callparty {

namespace {

// Keeps only ASCII digits, so "+1 (555) 12" becomes "155512"; plus signs, spaces, brackets and
// letters are dropped.
QString digitsOf(const QString &text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

bool sameNumber(const QString &a, const QString &b)
{
    // Comparing only the last nine digits lets a number with a prefix match one without, e.g.
    // "0123456789" and "44123456789" both end in "123456789".
    if (a.size() >= 6 && b.size() >= 6)
        return a.right(9) == b.right(9);
    return a == b;
}

} // namespace

std::optional<QString> contactNameFor(const QString &number, const QList<Contact> &contacts)
{
    const QString wanted = digitsOf(number);
    if (wanted.isEmpty())
        return std::nullopt;
    for (const Contact &contact : contacts) {
        const QString digits = digitsOf(contact.number);
        if (!digits.isEmpty() && sameNumber(wanted, digits))
            return contact.name;
    }
    return std::nullopt;
}

QString displayFor(const QString &identity, const QList<Contact> &contacts)
{
    const QString trimmed = identity.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("anonymous"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Withheld number");
    return contactNameFor(trimmed, contacts).value_or(trimmed);
}

} // namespace tellwick::callparty
