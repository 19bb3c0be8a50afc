/*
 * Turns the service's message objects into the rows the thread draws. threadRows walks the
 * oldest-first messages backwards, builds each row with threadRow, adds day labels by comparing
 * neighbouring messages' days, and appends the loader row last. threadRow chooses between a room
 * event and a bubble, then fills in the state, sender, body, attachment and footer. roomEventWords
 * and roomEventLine give a video room message's words, and messageActions turns a built row into
 * its menu entries.
 */
#include "chat/threadrows.h"

#include "chat/chatfiletypes.h"
#include "chat/chattimes.h"

namespace tellwick::chat {

namespace {

bool isDeleted(const Json &message)
{
    return json::boolOf(message, "deleted");
}

} // namespace

QString roomEventWords(const ChatLookups &lookups, const Json &message)
{
    // Only a start message is reworded; any other room message, such as the end, shows its body as
    // written.
    if (!isRoomStarted(message))
        return bodyOf(message);
    QString starter;
    // The starter is "You" for the user's own messages. Otherwise it is the message's sender_name,
    // or, when that is empty, the lookups' name for sender_account_id.
    if (lookups.isMine(message)) {
        starter = QStringLiteral("You");
    } else {
        starter = textOf(message, "sender_name");
        if (starter.isEmpty())
            starter = lookups.nameOf(message.value("sender_account_id", Json()));
    }
    return starter + QStringLiteral(" started a video room");
}

QString roomEventLine(const ChatLookups &lookups, const Json &message)
{
    const QString clock = chatClock(textOf(message, "created_at"));
    const QString words = roomEventWords(lookups, message);
    return clock.isEmpty() ? words : words + QStringLiteral(" · ") + clock;
}

ThreadRow threadRow(const ChatLookups &lookups, const Json &message, bool group)
{
    ThreadRow row;
    row.id = textOf(message, "id");
    // Without a service id the row falls back to client_id, so a pending or failed message can
    // still be tapped or deleted.
    row.key = row.id.isEmpty() ? textOf(message, "client_id") : row.id;
    const QString body = shownText(message, "body");
    // Room events stop here: they get no send state, sender, attachment or check mark, and the
    // footer holds only the clock.
    if (isRoomEvent(message)) {
        row.kind = ThreadRow::RoomEvent;
        row.mine = lookups.isMine(message);
        row.body = roomEventWords(lookups, message);
        row.footer = chatClock(textOf(message, "created_at"));
        return row;
    }
    const QString state = textOf(message, "_state");
    row.mine = lookups.isMine(message);
    // An empty "_state" means the service has confirmed the message; only that case can earn
    // `sent`.
    row.sending = state == u"sending";
    row.failed = state == u"failed";
    row.deleted = isDeleted(message);
    if (group && !row.mine) {
        const QString name = shownText(message, "sender_name");
        row.sender = name.isEmpty() ? lookups.nameOf(json::member(message, "sender_account_id")) : name;
    }
    // A deleted message shows the deleted line in place of both its body and its attachment.
    if (row.deleted) {
        row.body = row.mine ? QStringLiteral("You deleted this message") : QStringLiteral("This message was deleted");
    } else {
        row.body = body;
        if (isMap(message, "attachment")) {
            const Json &file = message["attachment"];
            const QString name = shownText(file, "name");
            const QString size = chatFileSize(asInt(json::member(file, "size")));
            row.fileName = name.isEmpty() ? QStringLiteral("File") : name;
            // The icon says what the name says: a sender's word for the type
            // could dress a program up as a document.
            row.fileIcon = chatFileIcon(chatMimeFor(row.fileName));
            // The file line is "Sending…" while pending, the size alone once failed, and otherwise
            // the size followed by " · Tap to open".
            row.fileLine = row.sending ? QStringLiteral("Sending…")
                           : row.failed ? size
                                        : size + QStringLiteral(" · Tap to open");
            // Opening needs a service id, which pending and failed uploads lack.
            row.fileOpens = !row.sending && !row.failed && !row.id.isEmpty();
        }
    }
    if (row.sending)
        row.footer = QStringLiteral("Sending…");
    else if (row.failed)
        row.footer = QStringLiteral("Not sent. Tap to try again. ") + textOf(message, "_why");
    else
        row.footer = chatClock(textOf(message, "created_at"));
    row.sent = row.mine && state.isEmpty() && !row.deleted;
    return row;
}

QList<ThreadRow> threadRows(const ChatLookups &lookups, const QList<Json> &messages, bool hasMore, bool group,
                            const QDateTime &now)
{
    QList<ThreadRow> rows;
    rows.reserve(messages.size() + 1);
    // Walking from the last message down produces the rows newest first.
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        ThreadRow row = threadRow(lookups, messages[i], group);
        const QDateTime at = chatAt(messages[i], now);
        // A label where the day changes; the oldest loaded message gets one
        // only when nothing older can come.
        const bool labelled = i == 0 ? !hasMore : !sameDay(at, chatAt(messages[i - 1], now));
        if (labelled)
            row.dayLabel = dayLabel(at, now);
        rows.append(row);
    }
    // Appended last, the loader row is drawn at the top of the upward-growing list.
    if (hasMore) {
        ThreadRow older;
        older.kind = ThreadRow::Older;
        older.key = QStringLiteral("older");
        rows.append(older);
    }
    return rows;
}

QList<MessageAction> messageActions(const ThreadRow &row)
{
    QList<MessageAction> actions;
    // Room events and the loader get no menu. Every bubble ends with a delete entry: "Delete for
    // me" when it has an id, else "Delete". An own failed message with text therefore offers "Copy
    // text" and "Delete".
    if (row.kind != ThreadRow::Bubble)
        return actions;
    if (!row.deleted && !row.body.trimmed().isEmpty())
        actions.append({QStringLiteral("Copy text"), QStringLiteral("copy"), false});
    const bool hasId = !row.id.isEmpty();
    if (row.mine && hasId && !row.deleted)
        actions.append({QStringLiteral("Delete for everyone"), QStringLiteral("everyone"), true});
    actions.append({hasId ? QStringLiteral("Delete for me") : QStringLiteral("Delete"), QStringLiteral("me"), true});
    return actions;
}

} // namespace tellwick::chat
