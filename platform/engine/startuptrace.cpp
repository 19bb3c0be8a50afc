#include "startuptrace.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace kestrel::startup {

namespace {

double clockMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// Milliseconds since boot (CLOCK_BOOTTIME) at which the kernel started this
// process: field 22 of /proc/self/stat, in clock ticks. Negative if unknown.
double processStartBootMs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name (field 2) is in parentheses and may hold blanks.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // fields[0] is field 3 (state), so field 22 is fields[19].
    if (fields.size() < 20)
        return -1;
    bool ok = false;
    const qulonglong ticks = fields.at(19).toULongLong(&ok);
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (!ok || ticksPerSecond <= 0)
        return -1;
    return double(ticks) * 1000.0 / double(ticksPerSecond);
}

} // namespace

bool enabled()
{
    static const bool on = qEnvironmentVariableIntValue("TELLWICK_TRACE_STARTUP") == 1;
    return on;
}

void mark(const char *what)
{
    if (!enabled())
        return;
    static const double startBootMs = processStartBootMs();
    const double monotonicMs = clockMs(CLOCK_MONOTONIC);
    const double sinceStart = startBootMs < 0 ? -1 : clockMs(CLOCK_BOOTTIME) - startBootMs;
    std::fprintf(stderr, "startup: %s after %.1f ms (monotonic %.3f ms)\n", what, sinceStart, monotonicMs);
    std::fflush(stderr);
}

} // namespace kestrel::startup
