// The chat actions: sending, deleting, clearing, leaving and starting
// conversations.

#include "chat/chatcontroller.h"

#include <QPointer>

namespace tellwick {

using chat::textOf;

namespace {
const QString SignInToSend = QStringLiteral("Sign in to send.");
} // namespace

// Finds the local copy of a message that is still sending or has failed. The copy must carry
// _state and the given client id, and an empty id never matches.
json::Json *ChatController::pending(const QString &clientId)
{
    for (Json &m : m_data.messages) {
        if (m.contains("_state") && !clientId.isEmpty() && textOf(m, "client_id") == clientId)
            return &m;
    }
    return nullptr;
}

json::Json ChatController::newRecord(const QString &conversation, const QString &body) const
{
    Json record = Json::object();
    record["client_id"] = json::utf8(chat::uuidV4());
    record["conversation_id"] = json::utf8(conversation);
    // Without a known account id, the sender is written as JSON null.
    record["sender_account_id"] = m_data.myAccountId ? Json(*m_data.myAccountId) : Json(nullptr);
    record["body"] = json::utf8(body);
    record["created_at"] = json::utf8(nowUtcText());
    return record;
}

// Marks the record as sending and clears any earlier failure reason. The list changes only when
// the conversation is open, and there a retry replaces its earlier pending copy by client id
// instead of adding a duplicate.
void ChatController::showSending(const QString &conversation, Json &record)
{
    record["_state"] = std::string("sending");
    record.erase("_why");
    if (isOpen(conversation)) {
        if (Json *there = pending(textOf(record, "client_id")))
            *there = record;
        else
            m_data.messages.append(record);
    }
    notifyListeners();
}

QCoro::Task<> ChatController::send(QString text, SendOptions options)
{
    QString conversation = options.to.value_or(QString());
    // A retried record goes back to its own conversation.
    if (conversation.isEmpty() && options.retry)
        conversation = textOf(*options.retry, "conversation_id");
    // Falls back to the open conversation; when there is none, nothing is sent.
    if (conversation.isEmpty())
        conversation = openId();
    if (conversation.isEmpty())
        co_return;
    text = text.trimmed();
    // A retry resends its stored body, so only a new message needs non-empty text.
    if (!options.retry && text.isEmpty())
        co_return;

    Json record = options.retry ? *options.retry : newRecord(conversation, text);
    const QString clientId = textOf(record, "client_id");
    showSending(conversation, record);

    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(conversation);
    extra["client_id"] = json::utf8(clientId);
    extra["body"] = json::member(record, "body");
    // The request carries the record's own body, so a retry sends what was first typed rather than
    // the new text.
    const LineResult result = co_await call(QStringLiteral("send"), std::move(extra));
    if (!self)
        co_return;
    // A result that is a failure or lacks a "message" map marks the pending copy failed, with the
    // service's words, or "Sign in to send." when there was no result at all. On success, the
    // returned message is merged into the list.
    if (isLineFailure(result) || !chat::isMap(*result, "message")) {
        if (Json *there = isOpen(conversation) ? pending(clientId) : nullptr) {
            (*there)["_state"] = std::string("failed");
            (*there)["_why"] = json::utf8(result ? chat::words(*result) : SignInToSend);
        }
    } else if (isOpen(conversation)) {
        chat::merge(m_data.messages, (*result)["message"], now());
    }
    notifyListeners();
    // The conversation list is reloaded in either case, and that task is not awaited.
    reloadConversations();
}

QCoro::Task<std::optional<QString>> ChatController::deleteMessage(Json message, bool forEveryone)
{
    const QString id = textOf(message, "id");
    if (id.isEmpty()) {
        // Never reached the service: it only goes from this device.
        const QString clientId = textOf(message, "client_id");
        // With a client id, only copies that never got a service id are removed; without one, the
        // exact record is matched.
        m_data.messages.removeIf([&](const Json &m) {
            return !clientId.isEmpty() ? textOf(m, "client_id") == clientId && !m.contains("id") : m == message;
        });
        m_bytes.remove(clientId);
        notifyListeners();
        co_return std::nullopt;
    }
    QString conversation = textOf(message, "conversation_id");
    if (conversation.isEmpty())
        conversation = openId();
    if (conversation.isEmpty())
        co_return std::nullopt;

    // The message as it is listed is kept so that a failed delete can be undone.
    std::optional<Json> remembered;
    for (const Json &m : m_data.messages) {
        if (textOf(m, "id") == id) {
            remembered = m;
            break;
        }
    }
    // The list changes before the service answers: deleting for everyone turns the message into a
    // deleted copy, while deleting for me removes it.
    if (forEveryone) {
        for (Json &m : m_data.messages) {
            if (textOf(m, "id") == id)
                m = chat::deletedCopy(m);
        }
    } else {
        m_data.messages.removeIf([&id](const Json &m) { return textOf(m, "id") == id; });
    }
    m_problem.reset();
    notifyListeners();

    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(conversation);
    extra["message_id"] = json::utf8(id);
    extra["for"] = std::string(forEveryone ? "everyone" : "me");
    const LineResult result = co_await call(QStringLiteral("delete"), std::move(extra));
    if (!self)
        co_return std::nullopt;
    // A message already gone on the service counts as success. Otherwise the remembered copy goes
    // back in its place, or is merged back if it was removed, and the problem text is returned to
    // the caller.
    if (isLineFailure(result) && !chat::isGone(result)) {
        if (remembered && isOpen(conversation)) {
            bool putBack = false;
            for (Json &m : m_data.messages) {
                if (textOf(m, "id") == id) {
                    m = *remembered;
                    putBack = true;
                }
            }
            if (!putBack)
                chat::merge(m_data.messages, *remembered, now());
        }
        m_problem = chat::changeWords(result, QStringLiteral("delete messages"));
        notifyListeners();
        co_return std::optional<QString>(m_problem);
    }
    // Only a delete for everyone merges the service's returned version of the message.
    if (forEveryone && !isLineFailure(result) && chat::isMap(*result, "message") && isOpen(conversation)) {
        chat::merge(m_data.messages, (*result)["message"], now());
        notifyListeners();
    }
    reloadConversations();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> ChatController::clearChat(QString id)
{
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(id);
    const LineResult result = co_await call(QStringLiteral("clear"), std::move(extra));
    if (!self)
        co_return std::nullopt;
    if (isLineFailure(result)) {
        m_problem = chat::changeWords(result, QStringLiteral("clear chats"));
        notifyListeners();
        co_return std::optional<QString>(m_problem);
    }
    m_problem.reset();
    // cleared receives the service's cleared_at time for the conversation, and the reload is
    // awaited here, unlike in send.
    cleared(id, textOf(*result, "cleared_at"));
    notifyListeners();
    co_await reloadConversations();
    co_return std::nullopt;
}

QCoro::Task<bool> ChatController::leave(QString id)
{
    // Leaving needs the user's own account id, which is sent as the only member to remove.
    if (!m_data.myAccountId)
        co_return false;
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["conversation_id"] = json::utf8(id);
    extra["remove"] = Json::array();
    extra["remove"].push_back(*m_data.myAccountId);
    const LineResult result = co_await call(QStringLiteral("group-members"), std::move(extra));
    if (!self)
        co_return false;
    if (isLineFailure(result)) {
        if (result)
            m_problem = chat::words(*result);
        notifyListeners();
        co_return false;
    }
    // Leaving the open conversation closes it and drops its messages.
    if (isOpen(id)) {
        m_openId.reset();
        m_data.messages.clear();
    }
    co_await reloadConversations();
    // The object may be destroyed during the reload, so listeners are told only if it still
    // exists.
    if (self)
        notifyListeners();
    co_return true;
}

QCoro::Task<std::optional<QString>> ChatController::openDirect(Json accountId)
{
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["account_id"] = accountId;
    LineResult result = co_await call(QStringLiteral("open-direct"), std::move(extra));
    if (!self)
        co_return std::nullopt;
    co_return co_await started(std::move(result));
}

QCoro::Task<std::optional<QString>> ChatController::createGroup(QString title, QList<qint64> accountIds)
{
    Json ids = Json::array();
    for (const qint64 id : accountIds)
        ids.push_back(id);
    QPointer<ChatController> self(this);
    Json extra = Json::object();
    extra["title"] = json::utf8(title);
    extra["account_ids"] = ids;
    LineResult result = co_await call(QStringLiteral("create-group"), std::move(extra));
    if (!self)
        co_return std::nullopt;
    co_return co_await started(std::move(result));
}

// The shared ending of openDirect and createGroup. No result gives nullopt without a problem, a
// failure sets the problem text, and success reloads the list before returning the new
// conversation id, or nullopt when the service gave none.
QCoro::Task<std::optional<QString>> ChatController::started(LineResult result)
{
    if (!result)
        co_return std::nullopt;
    if (isLineFailure(result)) {
        m_problem = chat::words(*result);
        notifyListeners();
        co_return std::nullopt;
    }
    const QString id = textOf(*result, "conversation_id");
    QPointer<ChatController> self(this);
    co_await reloadConversations();
    if (!self || id.isEmpty())
        co_return std::nullopt;
    co_return id;
}

} // namespace tellwick
