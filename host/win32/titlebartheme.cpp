#include "titlebartheme.h"

#include <dwmapi.h>

#include <cwchar>

// mingw-w64's dwmapi.h stops before this attribute (Windows 10 20H1 and later).
#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace tellwick::win32 {

void applyTitleBarTheme(HWND window)
{
    DWORD lightMode = 0;
    DWORD size = sizeof lightMode;
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightMode, &size);
    if (read != ERROR_SUCCESS)
        return;
    const BOOL dark = lightMode == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof dark);
}

bool isAppModeChange(LPARAM lparam)
{
    const auto *area = reinterpret_cast<const wchar_t *>(lparam);
    return area && std::wcscmp(area, L"ImmersiveColorSet") == 0;
}

} // namespace tellwick::win32
