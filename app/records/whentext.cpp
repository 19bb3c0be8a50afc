/*
 * Formats times for the call history by local calendar day. Every function converts both arguments
 * to local time before taking their dates, so the arguments may be in any zone.
 */
#include "records/whentext.h"

#include <array>

namespace tellwick {

qint64 dayDifference(const QDateTime &t, const QDateTime &now)
{
    // Positive when `now` is on a later day; 23:59 yesterday against 00:01 today gives 1.
    return t.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString clockText(const QDateTime &t)
{
    const QTime time = t.toLocalTime().time();
    return QString::asprintf("%02d:%02d", time.hour(), time.minute());
}

QString whenText(const QDateTime &t, const QDateTime &now)
{
    // Indexed by QDate::month() - 1, which runs from 1 to 12.
    static constexpr std::array<const char *, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString clock = clockText(t);
    // Two or more days back, and any negative (future) difference, fall through to the dated form,
    // e.g. "7 Mar 09:15".
    switch (dayDifference(t, now)) {
    case 0:
        return clock;
    case 1:
        return QStringLiteral("Yesterday ") + clock;
    default:
        break;
    }
    const QDate day = t.toLocalTime().date();
    QString text = QString::number(day.day()) + QLatin1Char(' ') + QLatin1String(months[day.month() - 1]);
    // The year is added only when it differs from now's local year, so "31 Dec 14:03" seen on 2
    // January of the next year gains the year.
    if (day.year() != now.toLocalTime().date().year())
        text += QLatin1Char(' ') + QString::number(day.year());
    return text + QLatin1Char(' ') + clock;
}

QString dayHeading(const QDateTime &t, const QDateTime &now)
{
    // A future day (a negative difference) also gets "EARLIER".
    switch (dayDifference(t, now)) {
    case 0:
        return QStringLiteral("TODAY");
    case 1:
        return QStringLiteral("YESTERDAY");
    default:
        return QStringLiteral("EARLIER");
    }
}

} // namespace tellwick
