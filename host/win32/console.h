#pragma once

namespace tellwick::win32 {

// Gives the process somewhere to write its diagnostics: the console of the
// process that started it, or, under a debugger, a console of its own with
// standard output and error reopened onto it. Started from the desktop
// without a debugger, the program has no console.
void prepareConsole();

} // namespace tellwick::win32
