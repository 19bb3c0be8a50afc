#pragma once

#include "chat/chatrecords.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tellwick::chat {

// What the chat knows at a moment: the directory, the conversation list and
// the open conversation's messages, with this line's own account id.
struct ChatData {
    QList<Json> lines;
    QList<Json> conversations;
    QList<Json> messages; // oldest first
    std::optional<qint64> myAccountId;
};

// Answers the screens' questions about the records. Each reads the records
// as they are now; nothing is kept.
class ChatLookups
{
public:
    explicit ChatLookups(const ChatData &data) : m_data(data) {}

    const Json *conversation(const QString &id) const;
    QString titleFor(const QString &id) const;
    QString nameOf(const Json &accountId) const;
    QString kindOf(const QString &id) const;
    bool isMine(const Json &message) const;
    std::optional<qint64> otherOf(const QString &id) const;
    int memberCount(const QString &id) const;
    std::optional<QString> extensionOf(const std::optional<qint64> &accountId) const;
    std::optional<QString> presenceOf(qint64 accountId) const;
    int unread() const;
    // The account id of the app line a phone book number belongs to.
    std::optional<qint64> lineFor(const QString &number) const;
    // The open conversation's running video room: the message that started it.
    std::optional<Json> openRoomStart(const QDateTime &now) const;

private:
    const Json *line(qint64 accountId) const;

    const ChatData &m_data;
};

// A line's extension, or its user name when it has none.
std::optional<QString> lineExtension(const Json &line);
// An Irish or British number in E.164 form; none for anything else.
std::optional<QString> chatE164(const QString &text);

} // namespace tellwick::chat
