#pragma once

#include "chat/chatrecords.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tellwick {

class Scheduler;

// The long poll that keeps the chat fresh: one "wait" held open at a time,
// its events handed on in batches. A loop belongs to the generation it was
// started with; stop() or a newer start() retires it at its next check, so
// at most one loop acts at a time.
//
// Waits between passes: 15 s without an account; 2 s doubling to 60 s after
// failures (a pass that throws included); 5 s after an empty reply that came
// back within 5 s, and after a first reply that brought no cursor; 500 ms
// after a reply with events. A backlog too large for one reply drops the
// cursor: the next pass reloads everything.
class ChatPoll : public QObject
{
    Q_OBJECT
public:
    using Request = std::function<QCoro::Task<LineResult>(QString op, json::Json extra,
                                                          std::chrono::milliseconds timeout)>;
    struct Hooks {
        // The first reply of a loop only brings a cursor: reload everything.
        std::function<QCoro::Task<>()> refresh;
        std::function<QCoro::Task<>(QList<json::Json> events)> apply;
        // Chat is not switched on for this line (404).
        std::function<void()> off;
    };

    ChatPoll(Scheduler &clock, Request request, Hooks hooks, QObject *parent = nullptr);

    void start();
    // The cursor is forgotten: the next start begins with a cursor-less wait.
    void stop();
    bool running() const { return m_running; }
    const std::optional<QString> &cursor() const { return m_cursor; }
    // What the next failure would wait.
    std::chrono::milliseconds backOff() const { return m_backOff; }

private:
    QCoro::Task<> loop(quint64 generation);
    // One wait and what its reply asks for; the pause before the next pass,
    // none when the loop ends.
    QCoro::Task<std::optional<std::chrono::milliseconds>> pass(quint64 generation);
    bool current(quint64 generation) const { return m_running && generation == m_generation; }

    Scheduler &m_clock;
    Request m_request;
    Hooks m_hooks;
    bool m_running = false;
    quint64 m_generation = 0;
    std::optional<QString> m_cursor;
    std::chrono::milliseconds m_backOff{2000};
};

} // namespace tellwick
