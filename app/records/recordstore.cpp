/*
 * Turns the whole history or contact list into one JSON array text and back, and saves or restores
 * that text under a fixed store key. A single encode template and a single decode template serve
 * both record types; the decoder's conversion step is what differs. Decoding is all or nothing:
 * one bad element discards the whole list.
 */
#include "records/recordstore.h"

#include "store/keyvaluestore.h"

namespace tellwick {

using json::Json;

namespace {

template<typename Record>
QString encode(const QList<Record> &records)
{
    // Elements are written in list order, so newest-first history and phone book order survive a
    // round trip.
    Json array = Json::array();
    for (const Record &r : records)
        array.push_back(r.toJson());
    return json::dump(array);
}

template<typename Record, typename Convert>
std::optional<QList<Record>> decode(const QString &text, Convert convert)
{
    const std::optional<Json> parsed = json::parse(text);
    // Text that does not parse, or parses to something other than an array, gives nullopt.
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    QList<Record> records;
    records.reserve(qsizetype(parsed->size()));
    for (const Json &element : *parsed) {
        std::optional<Record> record = convert(element);
        // A rejected element is not skipped; it rejects the whole list.
        if (!record)
            return std::nullopt;
        records.append(std::move(*record));
    }
    return records;
}

} // namespace

QString encodeHistory(const QList<CallRecord> &history)
{
    return encode(history);
}

std::optional<QList<CallRecord>> decodeHistory(const QString &text, const QDateTime &now)
{
    // `now` is captured by reference; this is sound because decode calls the lambda only before it
    // returns.
    return decode<CallRecord>(text, [&](const Json &element) { return CallRecord::fromJson(element, now); });
}

QString encodeContacts(const QList<Contact> &contacts)
{
    return encode(contacts);
}

std::optional<QList<Contact>> decodeContacts(const QString &text)
{
    return decode<Contact>(text, [](const Json &element) { return Contact::fromJson(element); });
}

QCoro::Task<bool> saveHistory(KeyValueStore &store, QList<CallRecord> history)
{
    co_return co_await store.setString(QString::fromLatin1(store_keys::History), encodeHistory(history));
}

QCoro::Task<bool> saveContacts(KeyValueStore &store, QList<Contact> contacts)
{
    co_return co_await store.setString(QString::fromLatin1(store_keys::Contacts), encodeContacts(contacts));
}

QCoro::Task<std::optional<QList<CallRecord>>> restoreHistory(KeyValueStore &store, QDateTime now)
{
    // No stored value gives nullopt. A stored "[]" gives an empty list, not nullopt, so it
    // replaces the caller's defaults.
    const std::optional<QString> text = co_await store.getString(QString::fromLatin1(store_keys::History));
    if (!text)
        co_return std::nullopt;
    co_return decodeHistory(*text, now);
}

QCoro::Task<std::optional<QList<Contact>>> restoreContacts(KeyValueStore &store)
{
    const std::optional<QString> text = co_await store.getString(QString::fromLatin1(store_keys::Contacts));
    if (!text)
        co_return std::nullopt;
    co_return decodeContacts(*text);
}

} // namespace tellwick
