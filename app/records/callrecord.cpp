/*
 * Converts call records to JSON objects and back. Reading is lenient: a missing name, number or
 * flag gives its default, and a missing or unreadable "at" is replaced by the caller's `now`. Only
 * a non-object element or a non-numeric, non-null "seconds" rejects a record. The time is split
 * into a millisecond QDateTime and a 0..999 microsecond remainder: parseIso produces that split
 * from text, toJson writes it back with the extra digits, and the epoch conversions keep it when
 * going to and from a single microsecond count.
 */
#include "records/callrecord.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace tellwick {

using json::Json;

namespace {

struct Moment {
    QDateTime at; // local time, milliseconds
    int micros = 0;
};

// An ISO 8601 date and time: extended or basic form, "T" or a blank between
// date and time, minutes and seconds optional, any number of fraction digits
// (microseconds kept, further digits dropped), and an optional zone
// designator ("Z" or an offset), which converts the moment to local time.
// A date alone is midnight local time.
std::optional<Moment> parseIso(const QString &text)
{
    // clang-format off
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-?(\\d{2})-?(\\d{2})"
        "(?:[Tt ](\\d{2})(?::?(\\d{2})(?::?(\\d{2})(?:[.,](\\d+))?)?)?"
        " ?(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    // clang-format on
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    // Optional groups that did not match capture an empty string, which toInt reads as 0, so a
    // missing time, minute or second becomes 0.
    auto number = [&](int group) { return m.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    if (!date.isValid())
        return std::nullopt;

    // The fraction is cut or padded to six digits: "5" becomes 500000 microseconds (500 ms,
    // remainder 0), and "1234567" becomes 123456 (123 ms, remainder 456).
    QString fraction = m.captured(7).left(6);
    fraction = fraction.leftJustified(6, QLatin1Char('0'));
    const int micros = fraction.toInt();
    // QTime rejects values out of range, such as hour 24, minute 60 or second 60, so those texts
    // fail as a whole.
    const QTime time(number(4), number(5), number(6), micros / 1000);
    if (!time.isValid())
        return std::nullopt;

    QDateTime at;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        at = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            // "+05:30" gives the digits "0530", which is 5 h 30 min or 19800 s; "-08" gives "08"
            // and an offset of -28800 s.
            const QString digits = zone.mid(1).remove(QLatin1Char(':'));
            const int hours = digits.left(2).toInt();
            const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            offset = (hours * 3600 + minutes * 60) * (zone.startsWith(QLatin1Char('-')) ? -1 : 1);
        }
        // A zoned time is read at its own offset and then shown in local time, so "…T12:00Z"
        // becomes local noon UTC.
        at = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    if (!at.isValid())
        return std::nullopt;
    return Moment{at, micros % 1000};
}

// A JSON number truncated toward zero; doubles beyond the range are clamped.
qint64 wholeSeconds(const Json &value)
{
    // Unsigned values above the qint64 maximum are clamped to it rather than wrapped.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // Doubles are truncated toward zero: 12.9 gives 12 and -3.7 gives -3.
    const double d = std::trunc(value.get<double>());
    // The cutoff 9.2e18 sits just under 2^63 (about 9.22e18), so every double that reaches the
    // cast below fits in qint64.
    if (d >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(d);
}

bool isTrue(const Json &object, const char *key)
{
    const auto it = object.find(key);
    // Only a real JSON true counts; a missing key, 1 or "true" all give false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

void CallRecord::setAtEpochMicros(qint64 micros)
{
    // Floor division keeps the remainder in 0..999 for times before the epoch: -1500 µs gives -1
    // ms and -500, which becomes -2 ms and 500 (-2000 + 500 = -1500).
    qint64 ms = micros / 1000;
    qint64 rest = micros % 1000;
    if (rest < 0) {
        rest += 1000;
        ms -= 1;
    }
    at = QDateTime::fromMSecsSinceEpoch(ms);
    atMicros = int(rest);
}

qint64 CallRecord::atEpochMicros() const
{
    // Inverse of setAtEpochMicros, so -2 ms with 500 reads back as -1500.
    return at.toMSecsSinceEpoch() * 1000 + atMicros;
}

Json CallRecord::toJson() const
{
    QString when;
    // An invalid `at` is written as an empty "at", which fromJson turns back into `now`.
    if (at.isValid()) {
        const QDateTime local = at.toLocalTime();
        const QDate d = local.date();
        const QTime t = local.time();
        when = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                                 t.minute(), t.second(), t.msec());
        // For 12:00:00.123 with atMicros 456, the text ends ".123456"; with atMicros 0 it ends
        // ".123".
        if (atMicros != 0)
            when += QString::asprintf("%03d", atMicros);
    }
    Json j = Json::object();
    j["number"] = json::utf8(number);
    j["name"] = json::utf8(name);
    j["incoming"] = incoming;
    j["answered"] = answered;
    j["seconds"] = seconds;
    j["at"] = json::utf8(when);
    return j;
}

std::optional<CallRecord> CallRecord::fromJson(const Json &object, const QDateTime &now)
{
    if (!object.is_object())
        return std::nullopt;

    CallRecord r;
    r.number = json::text(object, "number");
    r.name = json::text(object, "name");
    r.incoming = isTrue(object, "incoming");
    r.answered = isTrue(object, "answered");

    const auto seconds = object.find("seconds");
    // A missing or null "seconds" keeps 0. A string or other non-number rejects the record, and
    // with it the decoding of the whole list.
    if (seconds != object.end() && !seconds->is_null()) {
        if (!seconds->is_number())
            return std::nullopt;
        r.seconds = wholeSeconds(*seconds);
    }

    // A text parseIso rejects, including an empty one, dates the record `now`, with no
    // microseconds.
    if (const auto moment = parseIso(json::text(object, "at"))) {
        r.at = moment->at;
        r.atMicros = moment->micros;
    } else {
        r.at = now;
        r.atMicros = 0;
    }
    return r;
}

} // namespace tellwick
