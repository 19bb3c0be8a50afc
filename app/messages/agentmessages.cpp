/*
 * Holds the agent's messages for the current line in memory and rebuilds the tile model after
 * every change. Loads, seen marks and deletions go through LineApi. Seen marks and deletions
 * change the local list first and call the service afterwards. A generation counter raised by
 * reset() lets replies that were meant for an earlier line be dropped. Each coroutine also checks
 * its QPointer and the mounted state after waiting.
 */
#include "messages/agentmessages.h"

#include "core/scheduler.h"
#include "service/lineapi.h"

#include <QPointer>

#include <algorithm>

namespace tellwick {

AgentMessages::AgentMessages(LineApi &api, const Scheduler &clock, NameLookup nameFor, LogWriter log,
                             MountedCheck mounted, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_clock(clock),
      m_nameFor(std::move(nameFor)),
      m_log(std::move(log)),
      m_mounted(std::move(mounted))
{}

QString AgentMessages::clearQuestion() const
{
    return messages::clearQuestion(int(m_messages.size()));
}

// This is a linear search on each record's id; it returns the first match, or -1 when none
// matches.
int AgentMessages::indexOf(const QString &id) const
{
    const auto it = std::find_if(m_messages.begin(), m_messages.end(),
                                 [&](const json::Json &m) { return messages::idOf(m) == id; });
    return it == m_messages.end() ? -1 : int(it - m_messages.begin());
}

void AgentMessages::updateTiles()
{
    // A single "now" is used for every tile, so their relative times agree.
    const QDateTime now = m_clock.now();
    QList<MessageTile> tiles;
    tiles.reserve(qsizetype(m_messages.size()));
    for (const json::Json &m : m_messages)
        tiles.append(messages::tileFor(m, m_nameFor, now));
    m_model.setRows(tiles);
    Q_EMIT changed();
}

QCoro::Task<> AgentMessages::refreshMessages(bool quiet)
{
    // A load asked for while another runs, or while unmounted, is dropped.
    if (m_loadingMessages || !m_mounted())
        co_return;
    m_loadingMessages = true;
    // A visible load clears the old error first, so the screen shows loading without a stale
    // message.
    if (!quiet)
        m_messagesError.reset();
    Q_EMIT changed();

    QPointer<AgentMessages> self(this);
    LineCallOptions options;
    options.quiet = quiet;
    // (Bodies are built before their co_await: g++ 12 cannot take a braced
    // list with literals in a co_await's arguments.)
    json::Json body = json::Json::object();
    body["limit"] = 100;
    // If reset() runs during the wait, the reply is dropped. reset() has already cleared the
    // loading flag.
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/messages"), std::move(body), options);
    if (!self || !m_mounted() || generation != m_generation)
        co_return;
    m_loadingMessages = false;
    if (isLineFailure(result)) {
        // A failed quiet load keeps both the old list and any earlier error.
        if (!quiet)
            m_messagesError = QStringLiteral("Could not load messages just now.");
        Q_EMIT changed();
        co_return;
    }
    m_messagesError.reset();
    // The list is replaced as a whole. Entries that are not objects are skipped, and a reply
    // without a "messages" array leaves the list empty.
    m_messages.clear();
    if (const auto list = result->find("messages"); list != result->end() && list->is_array()) {
        for (const json::Json &m : *list) {
            if (m.is_object())
                m_messages.push_back(m);
        }
    }
    // The unread count is recounted from the records instead of adjusted.
    m_unreadMessages = int(std::count_if(m_messages.begin(), m_messages.end(), messages::isUnseen));
    updateTiles();
}

void AgentMessages::reset()
{
    ++m_generation;
    m_messages.clear();
    m_unreadMessages = 0;
    m_loadingMessages = false;
    m_messagesError.reset();
    updateTiles();
}

QCoro::Task<> AgentMessages::markMessageSeen(QString id)
{
    const int at = id.isEmpty() ? -1 : indexOf(id);
    // An empty or unknown id, or a message that is already seen, sends nothing to the service.
    if (at < 0 || !messages::isUnseen(m_messages[size_t(at)]))
        co_return;
    // The local mark is the current time in UTC ISO form. The service's reply is not read.
    m_messages[size_t(at)]["seen_at"] = json::utf8(m_clock.now().toUTC().toString(Qt::ISODate));
    // The count is clamped so it never drops below zero.
    m_unreadMessages = std::max(0, m_unreadMessages - 1);
    updateTiles();

    LineCallOptions options;
    options.quiet = true;
    co_await m_api.lineCall(QStringLiteral("/line/messages/") + id
                                           + QStringLiteral("/seen"), json::Json::object(), options);
}

QCoro::Task<> AgentMessages::deleteMessage(QString id)
{
    const int at = id.isEmpty() ? -1 : indexOf(id);
    if (at < 0)
        co_return;
    // The record is copied before it is erased, so it can be put back if the service refuses.
    const json::Json record = m_messages[size_t(at)];
    const bool unseen = messages::isUnseen(record);
    m_messages.erase(m_messages.begin() + at);
    if (unseen)
        m_unreadMessages = std::max(0, m_unreadMessages - 1);
    updateTiles();

    QPointer<AgentMessages> self(this);
    json::Json body = json::Json::object();
    body["ids"] = json::Json::array();
    body["ids"].push_back(json::utf8(id));
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/messages/delete"), std::move(body));
    // Only a failed reply for the same line continues past this point.
    if (!self || !m_mounted() || generation != m_generation || !isLineFailure(result))
        co_return;
    // The service kept it: so does the list.
    m_messages.insert(m_messages.begin() + std::min<size_t>(size_t(at), m_messages.size()), record);
    if (unseen)
        ++m_unreadMessages;
    m_messagesError = QStringLiteral("Could not delete that one just now.");
    updateTiles();
}

QCoro::Task<> AgentMessages::clearAllMessages()
{
    // An empty list sends nothing.
    if (m_messages.empty())
        co_return;
    QPointer<AgentMessages> self(this);
    json::Json body = json::Json::object();
    body["all"] = true;
    const quint64 generation = m_generation;
    const LineResult result = co_await m_api.lineCall(QStringLiteral("/line/messages/delete"), std::move(body));
    if (!self || !m_mounted() || generation != m_generation)
        co_return;
    if (isLineFailure(result)) {
        m_messagesError = QStringLiteral("Could not clear them just now.");
        Q_EMIT changed();
        co_return;
    }
    // Unlike a single delete, the list is cleared only after the service agrees.
    m_messages.clear();
    m_unreadMessages = 0;
    m_messagesError.reset();
    updateTiles();
    if (m_log)
        m_log(QStringLiteral("Messages cleared"));
}

} // namespace tellwick
