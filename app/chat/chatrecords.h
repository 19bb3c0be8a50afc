#pragma once

#include "core/jsonutil.h"
#include "service/lineresult.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Chat records are kept as the service sent them: JSON maps. A message made
// on this device before the service answered (a pending record) carries the
// local keys "_state" ("sending" or "failed"), "_why" (the reason it failed)
// and, for a file, "_bytes"; none of them is ever sent.
namespace tellwick::chat {

using Json = json::Json;

// An account id sent as a number or as numeric text; 0 when it is neither.
qint64 asInt(const Json &value);
// A member that is text, else the empty text (null and numbers included).
QString textOf(const Json &record, const char *key);
// The same for words that are shown (a name, a title, a body, a file's
// name): without the bidirectional controls that could make them read as
// something else.
QString shownText(const Json &record, const char *key);
bool isMap(const Json &record, const char *key);

// The message's "created_at" in local time; `now` when it has none that parses.
QDateTime chatAt(const Json &message, const QDateTime &now);
// The body trimmed, null as empty.
QString bodyOf(const Json &message);
bool isRoomStarted(const Json &message);
bool isRoomEnded(const Json &message);
bool isRoomEvent(const Json &message);

// One line about a message for lists and notices.
QString preview(const Json &message);
// The copy shown once a message is deleted for everyone.
Json deletedCopy(const Json &message);

// Puts `message` in place of the first record with its "id" or its
// "client_id" (each compared only when it has one), else adds it; then
// orders the list by time, oldest first (records of the same time keep their
// order). Anything but a JSON object is left out.
void merge(QList<Json> &messages, const Json &message, const QDateTime &now);
// The same for a batch, in its order, at the cost of one pass and one sort:
// each record's time is read once.
void mergeAll(QList<Json> &messages, const QList<Json> &arrived, const QDateTime &now);
// Removes what the service listed up to `clearedAt` (everything when the
// time is absent or does not parse); pending and failed records stay.
void dropCleared(QList<Json> &messages, const QString &clearedAt, const QDateTime &now);

// What a failed request means to the user.
QString words(const Json &failure);
// The same for the changes "delete messages" and "clear chats".
QString changeWords(const LineResult &result, const QString &action);
// The service says the message is already gone.
bool isGone(const LineResult &result);

// A random version 4 UUID from the system's secure random source.
QString uuidV4();

// The record as the service may see it: without the local keys.
Json forService(const Json &record);

} // namespace tellwick::chat
