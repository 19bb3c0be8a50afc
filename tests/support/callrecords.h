#pragma once

// One call of the history, as the tests write them.

#include "records/callrecord.h"

#include <QDateTime>

namespace tellwick::testing {

inline CallRecord callRecord(const QString &number, const QString &name, bool incoming, bool answered, qint64 seconds,
                             const QDateTime &at)
{
    CallRecord r;
    r.number = number;
    r.name = name;
    r.incoming = incoming;
    r.answered = answered;
    r.seconds = seconds;
    r.at = at;
    return r;
}

} // namespace tellwick::testing
