/*
 * Helpers over chat records kept as JSON maps. They read members as numbers, text or maps,
 * recognise video-room notices, build previews and deleted copies, and turn failures into words
 * for the user. mergeAll indexes the list by "id" and "client_id", replaces or appends each
 * arrival, then stable-sorts the list by chatAt, where a record without a parsable time counts as
 * `now`. dropCleared and forService both rely on the local keys: dropCleared keeps every record
 * that has "_state", and forService strips "_state", "_why" and "_bytes" before a record goes to
 * the service.
 */
#include "chat/chatrecords.h"

#include "core/outsidetext.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace tellwick::chat {

qint64 asInt(const Json &value)
{
    // Integers pass through. Floats are truncated toward zero (12.9 gives 12). Text is parsed
    // trimmed in base 10, so " 42 " gives 42. Anything else is dumped to text and parsed, so true
    // or null fails and gives 0.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The 9.2e18 bound keeps the conversion below qint64's largest value (about 9.22e18),
        // because converting an out-of-range double to an integer is undefined. Infinities, NaN
        // and larger values give 0.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    // A non-string such as an object or null is serialised first; that text never parses as a
    // whole number, so it ends as 0.
    const QString text = value.is_string() ? json::qstr(value.get<std::string>()) : json::dump(value);
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}

QString textOf(const Json &record, const char *key)
{
    if (!record.is_object())
        return {};
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? json::qstr(it->get<std::string>()) : QString();
}

QString shownText(const Json &record, const char *key)
{
    return withoutBidiControls(textOf(record, key));
}

bool isMap(const Json &record, const char *key)
{
    if (!record.is_object())
        return false;
    const auto it = record.find(key);
    return it != record.end() && it->is_object();
}

QDateTime chatAt(const Json &message, const QDateTime &now)
{
    // A missing or non-text "created_at" reads as empty text, which never parses, so such records
    // take `now`.
    const QDateTime at = QDateTime::fromString(textOf(message, "created_at"), Qt::ISODateWithMs);
    return at.isValid() ? at.toLocalTime() : now;
}

QString bodyOf(const Json &message)
{
    return shownText(message, "body").trimmed();
}

bool isRoomStarted(const Json &message)
{
    // A record with an attachment map is never a room notice, even when its caption starts with
    // the same words.
    return !isMap(message, "attachment") && bodyOf(message).startsWith(QLatin1String("Started a video room"));
}

bool isRoomEnded(const Json &message)
{
    return !isMap(message, "attachment") && bodyOf(message).startsWith(QLatin1String("Video room ended"));
}

bool isRoomEvent(const Json &message)
{
    return isRoomStarted(message) || isRoomEnded(message);
}

QString preview(const Json &message)
{
    // "deleted" is checked before the body, so a deleted record whose body was not cleared still
    // reads as deleted.
    if (json::boolOf(message, "deleted"))
        return QStringLiteral("Message deleted");
    const QString body = bodyOf(message);
    if (!body.isEmpty())
        return body.size() > 90 ? body.left(90) + QChar(0x2026) : body;
    if (isMap(message, "attachment"))
        return QStringLiteral("Sent a file");
    return QStringLiteral("New message");
}

Json deletedCopy(const Json &message)
{
    // id, client_id and created_at are kept, so merging the copy replaces the original in place
    // and its position in time does not change.
    Json copy = message;
    copy["deleted"] = true;
    copy["body"] = nullptr;
    copy["attachment"] = nullptr;
    return copy;
}

void merge(QList<Json> &messages, const Json &message, const QDateTime &now)
{
    mergeAll(messages, {message}, now);
}

void mergeAll(QList<Json> &messages, const QList<Json> &arrived, const QDateTime &now)
{
    // Where each id and client id is, first record first.
    QHash<QString, qsizetype> byId;
    QHash<QString, qsizetype> byClientId;
    // Only the first record with a given id or client id is indexed. Running this again after each
    // replace or append lets a later arrival in the same batch find a record that an earlier one
    // added.
    const auto index = [&](qsizetype at) {
        const QString id = textOf(messages.at(at), "id");
        const QString clientId = textOf(messages.at(at), "client_id");
        if (!id.isEmpty() && !byId.contains(id))
            byId.insert(id, at);
        if (!clientId.isEmpty() && !byClientId.contains(clientId))
            byClientId.insert(clientId, at);
    };
    for (qsizetype at = 0; at < messages.size(); ++at)
        index(at);
    for (const Json &message : arrived) {
        if (!message.is_object())
            continue;
        const QString id = textOf(message, "id");
        const QString clientId = textOf(message, "client_id");
        // When id and client id point to different records, the earlier position wins: id at 5 and
        // client id at 2 replace record 2.
        qsizetype at = id.isEmpty() ? -1 : byId.value(id, -1);
        const qsizetype byClient = clientId.isEmpty() ? -1 : byClientId.value(clientId, -1);
        if (byClient >= 0 && (at < 0 || byClient < at))
            at = byClient;
        if (at >= 0) {
            messages[at] = message;
        } else {
            messages.append(message);
            at = messages.size() - 1;
        }
        index(at);
    }
    // Sorted by time, each time read once; most batches are in order already.
    QList<std::pair<qint64, qsizetype>> keys;
    keys.reserve(messages.size());
    for (qsizetype at = 0; at < messages.size(); ++at)
        keys.append({chatAt(messages.at(at), now).toMSecsSinceEpoch(), at});
    // An already ordered list is left untouched, with no copy made.
    if (std::is_sorted(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; }))
        return;
    // The sort is stable, so records with equal times keep their list order.
    std::stable_sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<Json> sorted;
    sorted.reserve(messages.size());
    for (const auto &key : keys)
        sorted.append(std::move(messages[key.second]));
    messages = std::move(sorted);
}

void dropCleared(QList<Json> &messages, const QString &clearedAt, const QDateTime &now)
{
    // An invalid clearedAt makes the predicate true for every record without "_state", so all of
    // them are removed.
    const QDateTime at = QDateTime::fromString(clearedAt, Qt::ISODateWithMs);
    messages.removeIf([&](const Json &m) {
        if (m.contains("_state"))
            return false;
        // Only records strictly later than the clear time stay; a record at exactly that time is
        // removed. A record without a time counts as `now`.
        return !at.isValid() || !(chatAt(m, now) > at);
    });
}

QString words(const Json &failure)
{
    const qint64 status = json::intOf(failure, "_error");
    const QString code = textOf(failure, "_message");
    // Status 0 is checked first, so codes are read only when the request got a status. Codes come
    // before HTTP statuses, so a 403 with "line_suspended" reads as suspended.
    if (status == 0)
        return QStringLiteral("No connection to the server right now.");
    if (code == u"no_business")
        return QStringLiteral("This line is not part of a business, so there is nobody to chat with.");
    if (code == u"line_suspended")
        return QStringLiteral("This line is suspended.");
    if (status == 429)
        return QStringLiteral("Too many messages at once. Wait a moment and try again.");
    if (status == 413)
        return QStringLiteral("That is too large to send.");
    if (status == 502 || status == 503)
        return QStringLiteral("Chat is not reachable right now.");
    if (status == 403)
        return QStringLiteral("This line cannot use chat.");
    return QStringLiteral("Something went wrong (HTTP %1).").arg(status);
}

QString changeWords(const LineResult &result, const QString &action)
{
    // With the action "clear chats" this gives "Sign in to clear chats."
    if (!result)
        return QStringLiteral("Sign in to ") + action + u'.';
    // A 404 is taken as the service not offering the change yet; it is checked before the
    // "not_sender" code.
    if (lineError(result) == 404)
        return QStringLiteral("You cannot ") + action + QStringLiteral(" yet. It comes with a server update.");
    if (textOf(*result, "_message") == u"not_sender")
        return QStringLiteral("You can only delete your own messages for everyone.");
    return words(*result);
}

bool isGone(const LineResult &result)
{
    // *result is only read after lineError has reported 404. A 404 with any message other than
    // "not_found" is not gone.
    return lineError(result) == 404 && textOf(*result, "_message") == u"not_found";
}

QString uuidV4()
{
    quint32 words[4];
    // Four 32-bit words give the 16 bytes of the UUID.
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), 16);
    // These two lines set the version nibble of byte 6 to 4 and the top two bits of byte 8 to
    // binary 10, as the UUID layout requires.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    // The 32 hex digits are split 8-4-4-4-12.
    return hex.left(8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

Json forService(const Json &record)
{
    Json out = record;
    // Anything that is not an object is returned unchanged.
    if (out.is_object()) {
        out.erase("_state");
        out.erase("_why");
        out.erase("_bytes");
    }
    return out;
}

} // namespace tellwick::chat
