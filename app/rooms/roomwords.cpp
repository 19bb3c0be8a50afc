/*
 * Builds the words shown about an open video room and the messages posted when one starts and
 * ends. presentWords and agoWords make the two parts that bannerLine joins with " · ". endMinutes
 * turns the length of a stay into the count that endMessage names.
 */
#include "rooms/roomwords.h"

#include <algorithm>

namespace tellwick::rooms {

QString presentWords(const QStringList &names, qint64 participants)
{
    // The number of names picks the wording. The head count is used only when the service listed
    // no names.
    switch (names.size()) {
    case 0:
        return participants == 1 ? QStringLiteral("1 person in it")
                                 : QString::number(participants) + QStringLiteral(" people in it");
    case 1:
        return names[0] + QStringLiteral(" is in it");
    case 2:
        return names[0] + QStringLiteral(" and ") + names[1] + QStringLiteral(" are in it");
    default:
        // Counts the others from the names, not the head count: four names give "Ann and 3 others
        // are in it".
        return names[0]
            + QStringLiteral(" and ") + QString::number(names.size() - 1) + QStringLiteral(" others are in it");
    }
}

QString agoWords(const QDateTime &since, const QDateTime &now)
{
    // Whole minutes, cut toward zero; a start in the future counts as now.
    const qint64 minutes = since.msecsTo(now) / 60'000;
    // A start in the future gives negative milliseconds, which divide to zero or less and land
    // here.
    if (minutes < 1)
        return QStringLiteral("started just now");
    if (minutes < 60)
        return QStringLiteral("started %1 min ago").arg(minutes);
    // For example, 65 minutes gives "started 1h 5m ago".
    return QStringLiteral("started %1h %2m ago").arg(minutes / 60).arg(minutes % 60);
}

QString bannerLine(const RoomNow &room, const QDateTime &now)
{
    // Without a known start, only the words are shown.
    if (!room.since)
        return room.words;
    return room.words + QStringLiteral(" · ") + agoWords(*room.since, now);
}

qint64 endMinutes(std::chrono::milliseconds duration)
{
    // A negative duration is clamped to 0 seconds before rounding.
    const qint64 seconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    // Halves round up: the seconds are never negative.
    const qint64 minutes = (seconds + 30) / 60;
    // For example, 89 s gives (89+30)/60 = 1 and 90 s gives 2. 10 s gives 0, which is raised to 1.
    return std::max<qint64>(1, minutes);
}

QString startMessage()
{
    return QStringLiteral("Started a video room - tap the camera at the top of this chat to join.");
}

QString endMessage(qint64 minutes)
{
    return QStringLiteral("Video room ended · %1 min").arg(minutes);
}

} // namespace tellwick::rooms
