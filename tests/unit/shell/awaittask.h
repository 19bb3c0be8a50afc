#pragma once

// Runs a coroutine to completion from a plain test function, spinning the event
// loop while it waits. A task that does not finish in time fails the test run.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <QCoro/QCoroTask>

#include <optional>

namespace testutil {

inline void spinUntil(const bool &done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!done)
        qFatal("a task did not finish within %d ms", timeoutMs);
}

template<typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> result;
    bool done = false;
    [&]() -> QCoro::Task<> {
        result = co_await std::move(task);
        done = true;
    }();
    spinUntil(done);
    return std::move(*result);
}

inline void await(QCoro::Task<> task)
{
    bool done = false;
    [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
    }();
    spinUntil(done);
}

} // namespace testutil
