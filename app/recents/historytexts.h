#pragma once

#include "records/callrecord.h"
#include "records/contact.h"

#include <QString>

// What a call of the history shows: how it ended, whom it was with, and the
// lines of its tile.

namespace tellwick {

// An incoming call nobody answered.
inline bool isMissed(const CallRecord &r)
{
    return r.incoming && !r.answered;
}

// There is a number to call back.
inline bool isCallable(const CallRecord &r)
{
    return !r.number.isEmpty();
}

// "Missed"; "No answer" for an unanswered outgoing call; otherwise the
// duration as minutes (not limited to 59) and two-digit seconds: "0:00",
// "1:05", "75:00".
QString outcomeText(const CallRecord &r);

// The Material Icons glyph of the outcome: a missed call, else the call's
// direction.
QString outcomeIcon(const CallRecord &r);

// The palette role the outcome is drawn in: "green" when answered, else
// "redText" (unanswered outgoing calls too).
QString outcomeColour(const CallRecord &r);

// The phone book's name for the number, else the stored name, else the
// number; without a number, the stored name. Empty when there is neither.
QString displayName(const CallRecord &r, const NameLookup &nameFor);

// The tile's title: the display name, or "Withheld number" when it is empty.
QString titleOf(const QString &displayName);

// The desk tile's subtitle: the number and the outcome when the number is
// not what the title already says, else the outcome alone.
QString deskSubtitle(const CallRecord &r, const QString &displayName);

} // namespace tellwick
