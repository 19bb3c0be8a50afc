/*
 * Turns ISO 8601 times into the short texts the chat screens show. Each function parses the text
 * first and returns empty on failure; all comparisons use local calendar days.
 */
#include "chat/chattimes.h"

#include "records/whentext.h"

namespace tellwick::chat {

QString chatClock(const QString &iso)
{
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    return at.isValid() ? clockText(at.toLocalTime()) : QString();
}

QString chatWhen(const QString &iso, const QDateTime &now)
{
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!at.isValid())
        return {};
    // Today at 14:05 gives "14:05"; an earlier day gives day and month, such as "07/03".
    return sameDay(at, now) ? clockText(at.toLocalTime()) : at.toLocalTime().toString(QStringLiteral("dd/MM"));
}

QString dayLabel(const QDateTime &t, const QDateTime &now)
{
    // Counted in calendar days, not in 24-hour steps: the day after a
    // change of summer time has 23 or 25 hours before midnight.
    const qint64 days = dayDifference(t, now);
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    // The names are fixed English, not the locale's. dayOfWeek runs 1 for Monday to 7 for Sunday,
    // hence the minus one.
    static const char *const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = t.toLocalTime().date();
    return QStringLiteral("%1 %2 %3")
        .arg(QLatin1String(weekdays[d.dayOfWeek() - 1]))
        .arg(d.day())
        .arg(QLatin1String(months[d.month() - 1]));
}

bool sameDay(const QDateTime &a, const QDateTime &b)
{
    return a.toLocalTime().date() == b.toLocalTime().date();
}

} // namespace tellwick::chat
