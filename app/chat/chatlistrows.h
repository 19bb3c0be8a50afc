#pragma once

#include "chat/chatlookups.h"
#include "chat/chattimes.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tellwick::chat {

// One conversation as the chat list shows it.
struct ChatRow {
    QString id;
    QString title;
    QString when;      // empty when there is no last message
    QString second;    // the second line: a blank keeps its height
    int unread = 0;
    bool group = false;
    QString presence;  // the other member's, for a direct chat
    bool hasDot = false;
    bool roomOpen = false;
    bool selected = false;

    bool emphasised() const { return unread >= 1; }
    // Rows are the same row when they show the same conversation.
    bool operator==(const ChatRow &other) const { return id == other.id; }
};

// What the chat list shows below its search box.
enum class ChatBody { Loading, Note, Rows };

struct ChatListView {
    QList<ChatRow> rows;
    ChatBody body = ChatBody::Loading;
    QString note;
    bool searchShown = false;
    bool penEnabled = false;
    QString problem;
};

struct ChatListInputs {
    QString search;     // as typed
    QString openId;     // highlighted when `wide`
    bool ready = false;
    std::optional<QString> problem;
    QDateTime now;      // local
    // Whether a video room is open in a conversation; none: never.
    std::function<bool(const QString &conversationId)> roomOpen;
};

// The whole list, worked out from the chat's records.
ChatListView chatListView(const ChatData &data, const ChatListInputs &in);

} // namespace tellwick::chat
