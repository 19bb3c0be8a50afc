#pragma once

// Runs a coroutine to completion from a plain test function, spinning the event
// loop while it waits.

#include <QCoro/QCoroTask>

namespace testutil {

template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<> task)
{
    QCoro::waitFor(std::move(task));
}

} // namespace testutil
