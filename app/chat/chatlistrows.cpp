/*
 * Turns ChatData into what the chat list shows. chatListView picks a body (loading, a note or
 * rows) and filters conversations by title. rowFor builds each row's texts from the conversation
 * record, with ChatLookups supplying the title, presence and member count.
 */
#include "chat/chatlistrows.h"

#include "ui/presence.h"

namespace tellwick::chat {

namespace {

ChatRow rowFor(const Json &c, const ChatLookups &look, const ChatListInputs &in)
{
    ChatRow row;
    row.id = textOf(c, "id");
    row.title = look.titleFor(row.id);
    row.unread = int(asInt(json::member(c, "unread_count")));
    row.group = textOf(c, "kind") == QLatin1String("group");
    // With no open conversation nothing is selected, not even a row whose id is empty.
    row.selected = !in.openId.isEmpty() && row.id == in.openId;
    row.roomOpen = in.roomOpen && in.roomOpen(row.id);

    const Json last = json::member(c, "last_message");
    const bool hasLast = !last.is_null();
    if (hasLast)
        row.when = chatWhen(textOf(c, "last_message_at"), in.now);

    QString words;
    // Only a direct chat with a known other member gets a presence dot; a missing presence reads
    // as an empty string.
    if (!row.group) {
        if (const auto other = look.otherOf(row.id)) {
            row.hasDot = true;
            row.presence = look.presenceOf(*other).value_or(QString());
            words = Presence::words(row.presence);
        }
    }
    // The first match wins: an open room, then no last message, then the member count for groups
    // (which counts every member, this line included), then the presence words.
    if (row.roomOpen)
        row.second = QStringLiteral("Video room open");
    else if (!hasLast)
        row.second = QStringLiteral("No messages yet");
    else if (row.group)
        row.second = QString::number(look.memberCount(row.id)) + QStringLiteral(" people");
    else
        row.second = words.isEmpty() ? QStringLiteral(" ") : words;
    return row;
}

} // namespace

ChatListView chatListView(const ChatData &data, const ChatListInputs &in)
{
    const ChatLookups look(data);
    ChatListView view;
    const QString trimmed = in.search.trimmed();
    const QString query = trimmed.toLower();
    // The raw text counts here, so a box holding only spaces stays shown even though the query is
    // empty.
    view.searchShown = data.conversations.size() > 4 || !in.search.isEmpty();
    view.penEnabled = !data.lines.isEmpty();
    view.problem = in.problem.value_or(QString());

    if (!in.ready) {
        view.body = ChatBody::Loading;
        return view;
    }
    if (data.conversations.isEmpty()) {
        view.body = ChatBody::Note;
        view.note = data.lines.isEmpty() ? QStringLiteral("Nobody else in your business has an app line yet.")
                                         : QStringLiteral("No chats yet. Tap the pen to start one.");
        return view;
    }
    for (const Json &c : data.conversations) {
        // A case-insensitive substring match on the title: " Bob " finds "Bobby's team", and with
        // no match the note quotes "Bob".
        if (query.isEmpty() || look.titleFor(textOf(c, "id")).toLower().contains(query))
            view.rows.append(rowFor(c, look, in));
    }
    if (view.rows.isEmpty()) {
        view.body = ChatBody::Note;
        view.note = QStringLiteral("No chat matches \"") + trimmed + QStringLiteral("\".");
    } else {
        view.body = ChatBody::Rows;
    }
    return view;
}

} // namespace tellwick::chat
