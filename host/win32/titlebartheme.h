#pragma once

#include <windows.h>

namespace tellwick::win32 {

// Gives `window` the dark title bar when the user's apps use the dark mode
// ("AppsUseLightTheme" 0 under the user's Personalize key) and the light one
// for any other value. When the value cannot be read the title bar stays as
// the system made it.
void applyTitleBarTheme(HWND window);

// Whether a WM_SETTINGCHANGE with this lparam tells of a switch between the
// light and the dark app mode.
bool isAppModeChange(LPARAM lparam);

} // namespace tellwick::win32
