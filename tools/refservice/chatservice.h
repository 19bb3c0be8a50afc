#pragma once

#include "httpserver.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace refservice {

using Json = nlohmann::ordered_json;

// The chat between the lines of the business: conversations, messages,
// files and a long-poll event stream per line, in memory.
//
// Every line has an account id (its seed's "account_id", else its position
// in the seed counting from 1). A line with "chat": false has no chat (404
// for every operation).
//
// Events: every line has its own numbered event list; a cursor is the number
// of the last event a client has seen. "wait" without a cursor answers at
// once with the current cursor; with one it answers as soon as there is a
// later event, or with no events after the hold time (30 s).
class ChatService : public QObject
{
public:
    struct Settings {
        qint64 waitMs = 30'000;        // how long "wait" holds a request
        qint64 uploadMs = 15 * 60'000; // how long an upload address works
        qint64 offlineMs = 45'000;     // no "wait" for this long: offline
    };

    // `lines` gives the line records as they are now (user name, name,
    // extension, mobile, account id, "chat").
    explicit ChatService(std::function<Json()> lines);

    Settings &settings() { return m_settings; }
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

    // POST /line/chat/OP for the line `username`, its credentials checked.
    HttpResponse handle(const QString &op, const QString &username, const Json &body, const QByteArray &host);
    // PUT /_upload/TOKEN and GET /_files/TOKEN: the file addresses handed out.
    HttpResponse upload(const QString &token, const HttpRequest &request);
    HttpResponse download(const QString &token);
    // A line's presence as a test sets it; sends presence events.
    void setPresence(qint64 account, const QString &state);
    qint64 accountOf(const QString &username) const;
    // Whether the account is a member of the conversation.
    bool isMember(const QString &conversationId, qint64 account) const;

private:
    struct Message {
        Json record; // as sent to clients (without the stored path)
        QString path;
        QList<qint64> hiddenFor;
    };
    struct Conversation {
        QString id;
        QString kind; // "direct" or "group"
        QString title;
        QList<qint64> members;
        QList<Message> messages; // oldest first
        QHash<qint64, QDateTime> clearedAt;
        QHash<qint64, qint64> readUpTo; // account -> message number
    };
    struct Upload {
        QString conversation;
        QString path;
        QString mime;
        qint64 size = 0;
        QDateTime expiresAt;
        bool used = false;
    };
    struct StoredFile {
        QByteArray bytes;
        QString mime;
    };
    struct Waiter {
        qint64 account = 0;
        qint64 after = 0;
        HttpResponse::Answer answer;
        std::shared_ptr<QTimer> timeout;
    };

    Json lineFor(qint64 account) const;
    QString nameOf(qint64 account) const;
    Conversation *find(const QString &id);
    bool visibleTo(const Conversation &c, const Message &m, qint64 account) const;
    Json conversationFor(const Conversation &c, qint64 account) const;
    void publish(qint64 account, Json event);
    void publishAll(const Conversation &c, const Json &event);
    void answerWaiters(qint64 account);
    HttpResponse wait(qint64 account, const Json &body);
    void markOnline(qint64 account);
    QString nowText() const;
    QString token();

    std::function<Json()> m_lines;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
    Settings m_settings;
    QList<Conversation> m_conversations;
    QHash<qint64, QList<Json>> m_events; // by account; an event's number is its position + 1
    QList<std::shared_ptr<Waiter>> m_waiters;
    QHash<qint64, QString> m_presence;
    std::map<qint64, std::unique_ptr<QTimer>> m_offlineTimers;
    QHash<QString, Upload> m_uploads;
    QHash<QString, StoredFile> m_files;   // by stored path
    QHash<QString, QString> m_downloads;  // token -> stored path
    qint64 m_nextConversation = 1;
    qint64 m_nextMessage = 1;
};

} // namespace refservice
