// A dwmapi.dll that records instead of drawing: Wine's accepts the dark title
// bar attribute and shows nothing, so the tests watch the call itself. Copied
// beside the program and loaded instead of the system's with
// WINEDLLOVERRIDES=dwmapi=n. Writes "dwm attribute ATTRIBUTE VALUE" for each
// call.

#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value,
                                                                     DWORD size)
{
    const unsigned long shown = size == sizeof(DWORD) ? *static_cast<const DWORD *>(value) : 0xFFFFFFFFul;
    std::printf("dwm attribute %lu %lu\n", static_cast<unsigned long>(attribute), shown);
    std::fflush(stdout);
    return S_OK;
}
