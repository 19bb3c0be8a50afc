#pragma once

#include <windows.h>

#include <string>

namespace tellwick::win32 {

// Base of a top-level window: the window class, creation scaled for the
// monitor's DPI, the title bar that follows the user's light or dark app
// mode, and a child window as its content.
class Win32Window
{
public:
    struct Point {
        unsigned x;
        unsigned y;
    };
    struct Size {
        unsigned width;
        unsigned height;
    };

    Win32Window();
    virtual ~Win32Window();

    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window hidden, titled `title`, at `origin` with the outer
    // size `size`, both in logical units scaled by the DPI of the monitor
    // nearest to `origin`. Destroys a window created earlier first. Returns
    // the creation hook's result.
    bool create(const std::wstring &title, const Point &origin, const Size &size);
    // Runs the destruction hook and destroys the native window.
    void destroy();

    // Makes `content` a child filling the client area, with the keyboard
    // focus.
    void setChildContent(HWND content);

    // Null until created and once destroyed.
    HWND handle() const { return m_window; }
    RECT clientArea() const;

    // When set, destroying the window posts the quit message (exit code 0).
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }

    // Number of Win32Window objects alive in the process.
    static int liveCount();

protected:
    // Every message of the window after its creation.
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // Called once the native window exists; the base succeeds.
    virtual bool onCreate();
    // Called when the window goes away; the base does nothing.
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static Win32Window *fromHandle(HWND window);

    HWND m_window = nullptr;
    HWND m_child = nullptr;
    bool m_quitOnClose = false;
};

} // namespace tellwick::win32
