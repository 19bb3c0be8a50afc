#include "chat/chatpoll.h"

#include "core/scheduler.h"

#include <QLoggingCategory>
#include <QPointer>

using namespace std::chrono_literals;

namespace tellwick {

namespace {
constexpr auto FirstBackOff = 2s;
constexpr auto LastBackOff = 60s;
constexpr auto NoAccountWait = 15s;
constexpr auto WaitTimeout = 35s;
constexpr auto QuietPass = 5s;
// After a reply with events, the next wait goes out this much later.
constexpr auto MinGap = 500ms;
} // namespace

Q_LOGGING_CATEGORY(lcChat, "tellwick.chat")

ChatPoll::ChatPoll(Scheduler &clock, Request request, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_request(std::move(request))
    , m_hooks(std::move(hooks))
{
}

void ChatPoll::start()
{
    if (m_running)
        return;
    m_running = true;
    ++m_generation;
    loop(m_generation);
}

void ChatPoll::stop()
{
    m_running = false;
    ++m_generation;
    m_cursor.reset();
}

QCoro::Task<> ChatPoll::loop(quint64 generation)
{
    QPointer<ChatPoll> self(this);
    m_backOff = FirstBackOff;
    while (self && current(generation)) {
        // One pass that fails in any way (a reply of a shape nobody
        // expected included) costs a back-off, never the loop.
        std::optional<std::chrono::milliseconds> pause;
        std::optional<QString> failure;
        try {
            pause = co_await pass(generation);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        if (!self || !current(generation))
            co_return;
        if (failure) {
            qCWarning(lcChat).noquote() << "Chat update failed, trying again:" << *failure;
            pause = m_backOff;
            m_backOff = std::min<std::chrono::milliseconds>(m_backOff * 2, LastBackOff);
        }
        if (!pause)
            co_return;
        if (*pause > std::chrono::milliseconds::zero())
            co_await m_clock.sleep(*pause);
    }
}

QCoro::Task<std::optional<std::chrono::milliseconds>> ChatPoll::pass(quint64 generation)
{
    using std::chrono::milliseconds;
    QPointer<ChatPoll> self(this);
    const qint64 startedMs = m_clock.monotonicMs();
    json::Json extra = json::Json::object();
    if (m_cursor)
        extra["cursor"] = json::utf8(*m_cursor);
    const LineResult result = co_await m_request(QStringLiteral("wait"), std::move(extra), WaitTimeout);
    if (!self || !current(generation))
        co_return std::nullopt;

    if (!result)
        co_return NoAccountWait;
    if (const std::optional<int> status = lineError(result)) {
        if (*status == 404) {
            // The loop ends here; the next start() begins a new one.
            m_running = false;
            m_hooks.off();
            co_return std::nullopt;
        }
        if (m_cursor && json::stringOf(*result, "_message") == QLatin1String(ReplyTooLarge)) {
            // More happened meanwhile than one reply may hold, and asking
            // from the same cursor would get the same: start again from a
            // full reload.
            qCWarning(lcChat) << "Chat backlog larger than one reply: reloading the conversations";
            m_cursor.reset();
            co_return milliseconds::zero();
        }
        const milliseconds wait = m_backOff;
        m_backOff = std::min<milliseconds>(m_backOff * 2, LastBackOff);
        co_return wait;
    }

    const std::optional<QString> oldCursor = m_cursor;
    if (json::member(*result, "cursor").is_string())
        m_cursor = json::stringOf(*result, "cursor");
    m_backOff = FirstBackOff;
    if (!oldCursor) {
        co_await m_hooks.refresh();
        // A service that gives no cursor is asked again after a pause,
        // not in a tight loop of reloads.
        co_return self && !m_cursor ? milliseconds(QuietPass) : milliseconds::zero();
    }
    QList<json::Json> events;
    if (const json::Json &list = json::member(*result, "events"); list.is_array()) {
        for (const json::Json &event : list) {
            if (event.is_object())
                events.append(event);
        }
    }
    if (events.isEmpty()) {
        const bool quick = m_clock.monotonicMs() - startedMs < milliseconds(QuietPass).count();
        co_return quick ? milliseconds(QuietPass) : milliseconds::zero();
    }
    co_await m_hooks.apply(std::move(events));
    // What happens meanwhile gathers in the service and comes as one batch.
    co_return milliseconds(MinGap);
}

} // namespace tellwick
