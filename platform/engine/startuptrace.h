#pragma once

namespace kestrel::startup {

// Opt-in start-up diagnostic. With TELLWICK_TRACE_STARTUP=1 in the
// environment, mark("first frame") prints
//   startup: first frame after 84.1 ms (monotonic 5403161.210 ms)
// to standard error: the time since the kernel started the process (its start
// stamp has a granularity of one clock tick, 10 ms here) and the
// CLOCK_MONOTONIC reading, which other processes can compare with their own.
// Without the variable it prints nothing. Safe to call from any thread.
bool enabled();
void mark(const char *what);

} // namespace kestrel::startup
