/*
 * Converts phone book entries to and from JSON and finds the contact name for a dialled number by
 * comparing digits only.
 */
#include "records/contact.h"

namespace tellwick {

using json::Json;

Json Contact::toJson() const
{
    Json j = Json::object();
    j["name"] = json::utf8(name);
    j["number"] = json::utf8(number);
    return j;
}

std::optional<Contact> Contact::fromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    return Contact{json::text(object, "name"), json::text(object, "number")};
}

namespace {

// Keeps only the ASCII digits 0 to 9, so "+353 (87) 123" becomes "35387123".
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
    // "353871234567" and "0871234567" both end in "871234567" and match. Numbers shorter than six
    // digits must match whole.
    if (a.size() >= 6 && b.size() >= 6)
        return a.right(9) == b.right(9);
    return a == b;
}

} // namespace

// Contacts are checked in list order, and the first match wins; contacts whose number has no
// digits are skipped.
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

} // namespace tellwick
