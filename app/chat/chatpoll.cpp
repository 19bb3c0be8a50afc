#include "chat/chatpoll.h"

#include "core/scheduler.h"

#include <QPointer>

using namespace std::chrono_literals;

namespace tellwick {

namespace {
constexpr auto FirstBackOff = 2s;
constexpr auto LastBackOff = 60s;
constexpr auto NoAccountWait = 15s;
constexpr auto WaitTimeout = 35s;
constexpr auto QuietPass = 5s;
} // namespace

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
        const qint64 startedMs = m_clock.monotonicMs();
        json::Json extra = json::Json::object();
        if (m_cursor)
            extra["cursor"] = json::utf8(*m_cursor);
        const LineResult result = co_await m_request(QStringLiteral("wait"), std::move(extra), WaitTimeout);
        if (!self || !current(generation))
            co_return;

        if (!result) {
            co_await m_clock.sleep(NoAccountWait);
            continue;
        }
        if (const std::optional<int> status = lineError(result)) {
            if (*status == 404) {
                // The loop ends here; the next start() begins a new one.
                m_running = false;
                m_hooks.off();
                co_return;
            }
            const auto wait = m_backOff;
            m_backOff = std::min<std::chrono::milliseconds>(m_backOff * 2, LastBackOff);
            co_await m_clock.sleep(wait);
            continue;
        }

        const std::optional<QString> oldCursor = m_cursor;
        if (result->value("cursor", json::Json()).is_string())
            m_cursor = chat::textOf(*result, "cursor");
        m_backOff = FirstBackOff;
        if (!oldCursor) {
            co_await m_hooks.refresh();
            // A service that gives no cursor is asked again after a pause,
            // not in a tight loop of reloads.
            if (self && !m_cursor)
                co_await m_clock.sleep(QuietPass);
            continue;
        }
        QList<json::Json> events;
        const auto list = result->find("events");
        if (list != result->end() && list->is_array()) {
            for (const json::Json &event : *list) {
                if (event.is_object())
                    events.append(event);
            }
        }
        const bool quiet = events.isEmpty();
        if (!quiet)
            co_await m_hooks.apply(std::move(events));
        if (!self)
            co_return;
        if (quiet && m_clock.monotonicMs() - startedMs < std::chrono::milliseconds(QuietPass).count())
            co_await m_clock.sleep(QuietPass);
    }
}

} // namespace tellwick
