#pragma once

#include "chat/chatlookups.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace tellwick::chat {

// One row of the open conversation as the thread draws it.
struct ThreadRow {
    enum Kind { Bubble, RoomEvent, Older };

    Kind kind = Bubble;
    QString key;      // the service id, else the client id: what a tap or a menu acts on
    QString id;       // the service id; empty while pending or failed
    bool mine = false;
    bool sending = false;
    bool failed = false;
    bool deleted = false;
    QString sender;   // above others' messages in a group
    QString body;     // or the deleted line, or the room event's words
    QString footer;   // "Sending…", the failure, or the time
    bool sent = false; // mine, confirmed by the service, not deleted: the check mark
    QString dayLabel; // the separator above it, when one is drawn
    // The attachment: none when `fileName` is empty.
    QString fileName;
    QString fileLine;
    QString fileIcon;
    bool fileOpens = false;

    bool operator==(const ThreadRow &) const = default;
};

// The rows of `messages` (oldest first), newest first as the list grows up
// from the composer, with the row that loads older pages on top while there
// are more.
QList<ThreadRow> threadRows(const ChatLookups &lookups, const QList<Json> &messages, bool hasMore, bool group,
                            const QDateTime &now);

// One message's row, without its day label.
ThreadRow threadRow(const ChatLookups &lookups, const Json &message, bool group);

// A video room's start or end message as the thread draws it, in place of a
// bubble: who started it ("You started a video room", "Surgery started a
// video room") or the end message as written ("Video room ended · 12 min").
QString roomEventWords(const ChatLookups &lookups, const Json &message);
// The same followed by " · " and the message's clock time, when it has one.
QString roomEventLine(const ChatLookups &lookups, const Json &message);

// What can be done with a message, in menu order.
struct MessageAction {
    QString label;
    QString value; // "copy", "everyone" or "me"
    bool red = false;
    bool operator==(const MessageAction &) const = default;
};
QList<MessageAction> messageActions(const ThreadRow &row);

} // namespace tellwick::chat
