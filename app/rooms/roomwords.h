#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The words the chat screens use about an open video room, and the minutes
// its end message names.
namespace tellwick::rooms {

// What the screens show about one open room: who is in it or who started
// it, and since when (local time) when that is known.
struct RoomNow {
    QString words;
    std::optional<QDateTime> since;

    bool operator==(const RoomNow &) const = default;
};

// Who is in a room, from the names the service listed and its head count:
// "Ann is in it", "Ann and Bo are in it", "Ann and 2 others are in it", and
// with no names "1 person in it" or "3 people in it".
QString presentWords(const QStringList &names, qint64 participants);

// How long ago a room started, in whole minutes: "started just now",
// "started 12 min ago", "started 1h 5m ago".
QString agoWords(const QDateTime &since, const QDateTime &now);

// The banner's second line: the words, then " · " and how long ago when the
// start is known.
QString bannerLine(const RoomNow &room, const QDateTime &now);

// The minutes the end message names for a stay of `duration`: whole seconds
// over 60, rounded half away from zero, at least 1.
qint64 endMinutes(std::chrono::milliseconds duration);

// The messages a room's first arrival and last departure post.
QString startMessage();
QString endMessage(qint64 minutes);

} // namespace tellwick::rooms
