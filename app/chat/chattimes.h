#pragma once

#include <QDateTime>
#include <QString>

// The times the chat screens show.
namespace tellwick::chat {

// "09:05": the hour and minute of an ISO 8601 time in local time; empty
// for absent or unparsable text.
QString chatClock(const QString &iso);

// A list row's time: "09:05" today, else day and month ("07/03"); empty
// for absent or unparsable text.
QString chatWhen(const QString &iso, const QDateTime &now);

// "Today", "Yesterday", else "Fri 7 Mar": the local calendar day of `t`
// as seen from `now`.
QString dayLabel(const QDateTime &t, const QDateTime &now);

// Both times fall on the same local calendar day.
bool sameDay(const QDateTime &a, const QDateTime &b);

} // namespace tellwick::chat
