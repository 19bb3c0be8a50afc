/*
 * Turns one message record from the service into what its tile shows, and words the question asked
 * before messages are removed. tileFor reads each member through the helpers here: idOf, isUnseen,
 * the local titleOf with the phone-book lookup, and createdAt, whose local time whenText words
 * against the given now. A record that is not an object gives an all-default tile.
 */
#include "messages/messagetile.h"

#include "records/whentext.h"

namespace tellwick::messages {

QString idOf(const json::Json &message)
{
    // A record that is not an object, such as null or an array, has no id and gives an empty
    // string.
    return message.is_object() ? json::text(message, "id") : QString();
}

bool isUnseen(const json::Json &message)
{
    const auto it = message.find("seen_at");
    // Any value other than null, even false or an empty string, counts as seen.
    return it == message.end() || it->is_null();
}

namespace {

QString titleOf(const QString &number, const QString &callerName, const NameLookup &nameFor)
{
    // Without a number the phone book is never asked.
    if (number.isEmpty())
        return callerName.isEmpty() ? QStringLiteral("Someone") : callerName;
    if (nameFor) {
        if (const std::optional<QString> name = nameFor(number); name && !name->isEmpty())
            return *name;
    }
    // A number missing from the phone book, with no caller name, becomes the title itself.
    return callerName.isEmpty() ? number : callerName;
}

// "created_at" in local time; none when it is not an ISO 8601 date and time.
std::optional<QDateTime> createdAt(const json::Json &message)
{
    const QString text = json::text(message, "created_at").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // The form with milliseconds is tried first, then the plain one.
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    return at.toLocalTime();
}

} // namespace

MessageTile tileFor(const json::Json &message, const NameLookup &nameFor, const QDateTime &now)
{
    MessageTile tile;
    if (!message.is_object())
        return tile;
    tile.id = idOf(message);
    tile.callerNumber = json::text(message, "caller_number").trimmed();
    tile.title = titleOf(tile.callerNumber, json::text(message, "caller_name").trimmed(), nameFor);
    if (const std::optional<QDateTime> at = createdAt(message))
        tile.when = whenText(*at, now);
    tile.text = json::text(message, "message").trimmed();
    tile.unseen = isUnseen(message);
    tile.urgent = json::text(message, "urgency").compare(QLatin1String("urgent"), Qt::CaseInsensitive) == 0;
    const auto promised = message.find("promised_callback");
    // Only a JSON true sets it; a string such as "true" does not.
    tile.ringBack = promised != message.end() && *promised == json::Json(true);
    return tile;
}

QString clearQuestion(int count)
{
    // A count of 1 gives "the message"; 3 gives "all 3 messages".
    const QString which = count == 1 ? QStringLiteral("the message") : QStringLiteral("all %1 messages").arg(count);
    return QStringLiteral("This removes ") + which
        + QStringLiteral(" for the whole business, not just this phone. The caller details and what they said "
                            "are deleted and cannot be brought back.");
}

} // namespace tellwick::messages
