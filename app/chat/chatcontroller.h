#pragma once

#include "chat/chatlookups.h"
#include "chat/chatpoll.h"
#include "chat/chatrecords.h"
#include "service/replyreading.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tellwick {

class Scheduler;

// The chat of the signed-in line: the directory of the business's other
// lines, the conversation list and the open conversation's messages, kept
// fresh by a long poll (ChatPoll) and changed by the chat actions. Records
// stay as the service sent them (chatrecords.h); the screens read them
// through the lookups and call the operations, and rebuild on changed().
//
// Operations that talk to the service complete later; each checks after
// every wait that the controller still exists, and compares the
// conversation it started for with the open one before touching messages.
// Failures never escape: they land in problem() or in a failed record's
// "_why".
class ChatController : public QObject
{
    Q_OBJECT
public:
    using Json = json::Json;
    using Request = ChatPoll::Request;
    // A plain HTTP PUT of a file to an upload address.
    using Upload = std::function<QCoro::Task<HttpReply>(QUrl url, QByteArray bytes, QString mime,
                                                        std::chrono::milliseconds timeout)>;
    // Told about a new message in a conversation that is not open.
    using NewMessageCallback = std::function<void(const QString &title, const QString &text,
                                                  const QString &conversationId)>;

    ChatController(Scheduler &clock, Request request, Upload upload, QObject *parent = nullptr);
    ~ChatController() override;

    // The long poll.
    void start();
    void stop();
    // Stops for good and stops announcing changes.
    void dispose();
    bool isRunning() const { return m_poll.running(); }
    bool isDisposed() const { return m_disposed; }
    const std::optional<QString> &cursor() const { return m_poll.cursor(); }

    // Loading and reading.
    QCoro::Task<> refresh();
    // The directory's lines again, at most every 30 s.
    QCoro::Task<> refreshLines();
    QCoro::Task<> open(QString id);
    void close();
    QCoro::Task<> loadOlder();
    void markOpenRead();
    void reportProblem(const QString &text);

    // Actions.
    struct SendOptions {
        std::optional<Json> retry; // a failed record, sent again as it is
        std::optional<QString> to; // else the open conversation
    };
    QCoro::Task<> send(QString text, SendOptions options = {});
    // The problem text, or none when it was done.
    QCoro::Task<std::optional<QString>> deleteMessage(Json message, bool forEveryone);
    QCoro::Task<std::optional<QString>> clearChat(QString id);
    QCoro::Task<bool> leave(QString id);
    QCoro::Task<std::optional<QString>> openDirect(Json accountId);
    QCoro::Task<std::optional<QString>> createGroup(QString title, QList<qint64> accountIds);

    // Files.
    struct FileOptions {
        QString body;
        std::optional<QByteArray> bytes;
        QString mime;
        QString name;
        std::optional<Json> retry;
    };
    QCoro::Task<> sendFile(FileOptions options);
    QCoro::Task<std::optional<QString>> fileUrl(QString messageId);
    // The bytes a pending or failed file message keeps for a retry.
    std::optional<QByteArray> pendingBytes(const Json &message) const;

    // State.
    // Everything the lookups read, as it is now.
    const chat::ChatData &data() const { return m_data; }
    const QList<Json> &lines() const { return m_data.lines; }
    const QList<Json> &conversations() const { return m_data.conversations; }
    const QList<Json> &messages() const { return m_data.messages; }
    const std::optional<qint64> &myAccountId() const { return m_data.myAccountId; }
    const std::optional<QString> &myName() const { return m_myName; }
    const std::optional<QString> &myExtension() const { return m_myExtension; }
    bool ready() const { return m_ready; }
    bool off() const { return m_off; }
    const std::optional<QString> &problem() const { return m_problem; }
    // The open conversation, empty when none is open.
    QString openId() const { return m_openId.value_or(QString()); }
    bool hasMore() const { return m_hasMore; }
    bool loadingOlder() const { return m_loadingOlder; }

    // The clock the chat reads (local time).
    QDateTime now() const;

    bool isForeground() const { return m_foreground; }
    void setForeground(bool foreground) { m_foreground = foreground; }
    // Whether the chat tab is the selected tab.
    bool chatVisible() const { return m_chatVisible; }
    void setChatVisible(bool visible);
    void setNewMessageCallback(NewMessageCallback cb) { m_onNewMessage = std::move(cb); }

    // Lookups for the screens.
    chat::ChatLookups lookups() const { return chat::ChatLookups(m_data); }
    int unreadCount() const { return lookups().unread(); }
    QString titleFor(const QString &id) const { return lookups().titleFor(id); }
    QString nameOf(const Json &accountId) const { return lookups().nameOf(accountId); }
    QString kindOf(const QString &id) const { return lookups().kindOf(id); }
    bool isMine(const Json &message) const { return lookups().isMine(message); }
    std::optional<qint64> otherOf(const QString &id) const { return lookups().otherOf(id); }
    int memberCount(const QString &id) const { return lookups().memberCount(id); }
    std::optional<QString> extensionOf(const std::optional<qint64> &accountId) const
    {
        return lookups().extensionOf(accountId);
    }
    std::optional<QString> presenceOf(qint64 accountId) const { return lookups().presenceOf(accountId); }
    std::optional<qint64> lineFor(const QString &number) const { return lookups().lineFor(number); }
    std::optional<Json> openRoomStart() const;
    std::optional<QDateTime> openRoomSince() const;

Q_SIGNALS:
    void changed();

private:
    friend class ChatControllerTest;

    void notifyListeners();
    QCoro::Task<LineResult> call(QString op, Json extra = Json::object(),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Reads the conversation list; `announce` tells the screens (a batch of
    // events tells them once, at its end).
    QCoro::Task<> reloadConversations(bool announce = true);
    // What the long poll does when it begins (or begins again after a
    // backlog too large for one reply): refresh(), then the open
    // conversation's newest page.
    QCoro::Task<> resync();
    QCoro::Task<> apply(QList<Json> events);
    void setPresence(const Json &accountId, const Json &state);
    // Changes the records; the caller announces the change.
    void cleared(const QString &conversationId, const QString &clearedAt);
    void markRead(QString conversationId, QString messageId);
    void replaceConversation(const QString &id, const std::function<void(Json &)> &change);
    QCoro::Task<std::optional<QString>> started(LineResult result);
    Json *pending(const QString &clientId);
    // A new pending message of this line, made now.
    Json newRecord(const QString &conversation, const QString &body) const;
    // Marks the record as being sent and shows it when its conversation is open.
    void showSending(const QString &conversation, Json &record);
    void failFile(const QString &clientId, Json &record, const QString &why);
    bool isOpen(const QString &id) const { return m_openId && *m_openId == id; }
    QString nowUtcText() const;

    Scheduler &m_clock;
    Request m_request;
    Upload m_upload;
    ChatPoll m_poll;
    chat::ChatData m_data;
    std::optional<QString> m_myName;
    std::optional<QString> m_myExtension;
    bool m_ready = false;
    bool m_off = false;
    std::optional<QString> m_problem;
    std::optional<QString> m_openId;
    bool m_hasMore = false;
    bool m_loadingOlder = false;
    bool m_foreground = true;
    bool m_chatVisible = false;
    bool m_disposed = false;
    NewMessageCallback m_onNewMessage;
    std::optional<qint64> m_linesAtMs; // monotonic
    // File bytes of pending and failed file messages, by "client_id".
    QHash<QString, QByteArray> m_bytes;
};

} // namespace tellwick
