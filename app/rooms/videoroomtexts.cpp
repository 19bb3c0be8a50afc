/*
 * Builds the text of the video room header. elapsedText formats a duration as minutes and seconds,
 * adding hours only from one hour on. headerText joins the room name, the head count and an
 * optional elapsed text with middle dots.
 */
#include "rooms/videoroomtexts.h"

#include <algorithm>

namespace tellwick::videoroom {

QString elapsedText(std::chrono::milliseconds since)
{
    // Negative durations clamp to zero, and the cast truncates: 65999 ms gives 65 s, shown as
    // "01:05".
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(since).count());
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = two(seconds / 60 % 60) + u':' + two(seconds % 60);
    if (hours == 0)
        return minutesSeconds;
    return QString::number(hours) + u':' + minutesSeconds;
}

QString headerText(bool joining, int others, const std::optional<QString> &elapsed)
{
    QString text = QStringLiteral("Video room");
    if (joining)
        return text;
    text += QStringLiteral(" · ");
    // others counts the people besides this line, so 2 others shows "3 people"; zero or a negative
    // count shows "just you".
    text += others >= 1 ? QString::number(others + 1) + QStringLiteral(" people") : QStringLiteral("just you");
    if (elapsed)
        text += QStringLiteral(" · ") + *elapsed;
    return text;
}

} // namespace tellwick::videoroom
