#pragma once

#include "core/jsonutil.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

namespace tellwick {

// One call of the local history. Stored as a JSON object with the members
// "number", "name", "incoming", "answered", "seconds" and "at", in this order.
//
// "at" is local time without a zone designator, "yyyy-MM-ddTHH:mm:ss.zzz",
// followed by three more digits of microseconds when those are not zero.
// QDateTime keeps milliseconds only, so the microseconds live beside it in
// `atMicros` and a stored record comes back exactly as it was written.
struct CallRecord {
    Q_GADGET
    Q_PROPERTY(QString number MEMBER number)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool incoming MEMBER incoming)
    Q_PROPERTY(bool answered MEMBER answered)
    Q_PROPERTY(qint64 seconds MEMBER seconds)
    Q_PROPERTY(QDateTime at MEMBER at)
    Q_PROPERTY(int atMicros MEMBER atMicros)

public:
    QString number; // the other party's SIP user part, trimmed; may be empty
    QString name;   // what the call screen showed for the other party
    bool incoming = false;
    bool answered = false;
    qint64 seconds = 0; // answered duration in whole seconds, 0 when not answered
    QDateTime at;       // local time the record was made, to the millisecond
    int atMicros = 0;   // microseconds within that millisecond, 0..999

    // Sets `at` and `atMicros` from microseconds since the epoch
    // (Scheduler::nowUs()), and reads them back the same way.
    void setAtEpochMicros(qint64 micros);
    qint64 atEpochMicros() const;

    json::Json toJson() const;

    // The record stored as `object`. nullopt when `object` is not a JSON
    // object or its "seconds" is neither a number nor null; such an element
    // ends the restore of the whole history. A missing or unreadable "at"
    // gives `now`.
    static std::optional<CallRecord> fromJson(const json::Json &object, const QDateTime &now);

    bool operator==(const CallRecord &other) const = default;
};

} // namespace tellwick
