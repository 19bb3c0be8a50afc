/*
 * Derives the words, icon, colour and names shown for a history record; the phone-book lookup is
 * asked only when the record has a number.
 */
#include "recents/historytexts.h"

#include <algorithm>

namespace tellwick {

QString outcomeText(const CallRecord &r)
{
    if (isMissed(r))
        return QStringLiteral("Missed");
    if (!r.incoming && !r.answered)
        return QStringLiteral("No answer");
    // A negative duration shows as 0:00; 65 seconds gives "1:05" and 4500 gives "75:00".
    const long long seconds = std::max<qint64>(r.seconds, 0);
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

QString outcomeIcon(const CallRecord &r)
{
    if (isMissed(r))
        return QStringLiteral("call_missed");
    return r.incoming ? QStringLiteral("call_received") : QStringLiteral("call_made");
}

QString outcomeColour(const CallRecord &r)
{
    // Unanswered outgoing calls share the red of missed calls, though their text is "No answer".
    return r.answered ? QStringLiteral("green") : QStringLiteral("redText");
}

QString displayName(const CallRecord &r, const NameLookup &nameFor)
{
    if (r.number.isEmpty())
        return r.name;
    if (nameFor) {
        // A saved contact whose name is blank still leaves the call a name.
        if (const std::optional<QString> saved = nameFor(r.number); saved && !saved->isEmpty())
            return *saved;
    }
    // A blank phone-book name falls through to the stored name, then to the number.
    return r.name.isEmpty() ? r.number : r.name;
}

QString titleOf(const QString &displayName)
{
    return displayName.isEmpty() ? QStringLiteral("Withheld number") : displayName;
}

QString deskSubtitle(const CallRecord &r, const QString &displayName)
{
    // With no name, the display name equals the number and the title already shows it, so only the
    // outcome is given.
    if (isCallable(r) && displayName != r.number)
        return r.number + QStringLiteral(" · ") + outcomeText(r);
    return outcomeText(r);
}

} // namespace tellwick
