#pragma once

#include <QDateTime>
#include <QString>

// Short texts for when something happened, by local calendar days: the call
// history's lines, its day headings, and the agent's messages.

namespace tellwick {

// The number of local calendar days from the day of `t` to the day of `now`:
// 1 for any time yesterday, whatever the hours in between (a day with a change
// of summer time has 23 or 25). Negative when `t` is on a later day.
qint64 dayDifference(const QDateTime &t, const QDateTime &now);

// The hour and minute of `t`, local time, two digits each: "09:05".
QString clockText(const QDateTime &t);

// "14:03" today, "Yesterday 14:03", "7 Mar 09:15" earlier this year, and
// "31 Dec 2025 14:03" in another year.
QString whenText(const QDateTime &t, const QDateTime &now);

// "TODAY", "YESTERDAY", or "EARLIER" for any other day, a later one too.
QString dayHeading(const QDateTime &t, const QDateTime &now);

} // namespace tellwick
