#pragma once

#include "core/jsonutil.h"
#include "records/contact.h"

#include <QDateTime>
#include <QString>

namespace tellwick {

// What one message's tile shows, worked out from the service's record.
struct MessageTile {
    QString id;           // empty: the tile can be neither tapped nor swiped
    QString title;        // who called
    QString when;         // empty when "created_at" is not a date
    QString text;         // what they said, trimmed
    QString callerNumber; // empty when unknown: no "Call" button
    bool unseen = false;
    bool urgent = false;
    bool ringBack = false; // the agent promised a call back

    bool operator==(const MessageTile &) const = default;
};

namespace messages {

// A message's identity as it goes into request paths.
QString idOf(const json::Json &message);
// A message without "seen_at" (or with a null one) is unseen.
bool isUnseen(const json::Json &message);
// The tile for a message: the caller named from the phone book when the
// number is in it, then by the name they gave, then by the number, else
// "Someone"; the time in local time from "created_at".
MessageTile tileFor(const json::Json &message, const NameLookup &nameFor, const QDateTime &now);
// The question before every message goes, for `count` messages.
QString clearQuestion(int count);

} // namespace messages
} // namespace tellwick
