#include "console.h"

#include <engine/win32/kestrel_windows.h>

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace tellwick::win32 {

namespace {

bool hasStandardOutput()
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    return output != nullptr && output != INVALID_HANDLE_VALUE;
}

// Points the C and C++ standard streams at the console the process now has,
// and the engine with them.
void reopenOntoConsole()
{
    FILE *unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
    KestrelResyncOutputStreams();
}

} // namespace

void prepareConsole()
{
    // Output the starter redirected (a pipe, a file) stays where it goes.
    const bool redirected = hasStandardOutput();
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A program of the Windows subsystem starts with its streams
        // unconnected; started from a command prompt it writes there.
        if (!redirected)
            reopenOntoConsole();
        return;
    }
    if (IsDebuggerPresent() && AllocConsole())
        reopenOntoConsole();
}

} // namespace tellwick::win32
