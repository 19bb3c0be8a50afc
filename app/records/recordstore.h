#pragma once

#include "records/callrecord.h"
#include "records/contact.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

class KeyValueStore;

namespace store_keys {
inline constexpr const char *History = "tellwick.softphone.history";
inline constexpr const char *Contacts = "tellwick.softphone.contacts";
} // namespace store_keys

// The history (newest first) and the phone book (in phone book order), each
// stored whole as one text: a JSON array of record objects.

QString encodeHistory(const QList<CallRecord> &history);
// nullopt when `text` is not a JSON array, an element is not an object, or an
// element's "seconds" is neither a number nor null. Records without a
// readable "at" are dated `now`.
std::optional<QList<CallRecord>> decodeHistory(const QString &text, const QDateTime &now);

QString encodeContacts(const QList<Contact> &contacts);
// nullopt when `text` is not a JSON array or an element is not an object.
std::optional<QList<Contact>> decodeContacts(const QString &text);

// Writes the whole list; false when the write failed (the caller logs
// "Could not save call history on this device." / "Could not save contacts
// on this device."). The list is taken by value: the caller may change its
// own list while the write is under way.
QCoro::Task<bool> saveHistory(KeyValueStore &store, QList<CallRecord> history);
QCoro::Task<bool> saveContacts(KeyValueStore &store, QList<Contact> contacts);

// The stored list, or nullopt when there is none or it cannot be read; the
// caller then keeps its defaults. A stored value that cannot be read is left
// in the store until the next save replaces it.
QCoro::Task<std::optional<QList<CallRecord>>> restoreHistory(KeyValueStore &store, QDateTime now);
QCoro::Task<std::optional<QList<Contact>>> restoreContacts(KeyValueStore &store);

} // namespace tellwick
