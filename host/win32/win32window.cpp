/*
 * Base class for a top-level Win32 window. One process-wide window class is registered on the
 * first create() and unregistered once no Win32Window objects remain. Each native window stores a
 * pointer to its object in GWLP_USERDATA, taken at WM_NCCREATE from CreateWindowExW's last
 * argument. The static window procedure then routes every later message to the virtual
 * messageHandler. Creation scales logical coordinates by the DPI of the target monitor, and a
 * content child is kept filling the client area with focus on activation. Teardown can start from
 * destroy() or from the native window's WM_DESTROY.
 */
#include "win32window.h"

#include "resources/resource.h"
#include "titlebartheme.h"

#include <engine/win32/kestrel_windows.h>

namespace tellwick::win32 {

namespace {

constexpr const wchar_t *windowClassName = L"KESTREL_RUNNER_WIN32_WINDOW";

// Counts constructed objects, not native windows, so a Win32Window that was never created still
// keeps the class registered.
int liveWindows = 0;
bool classRegistered = false;

void registerWindowClass(WNDPROC procedure)
{
    // If RegisterClassW fails, the flag stays false and the next create() tries again.
    if (classRegistered)
        return;
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = windowClassName;
    classRegistered = RegisterClassW(&windowClass) != 0;
}

void unregisterWindowClass()
{
    if (!classRegistered)
        return;
    UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
    classRegistered = false;
}

int scale(unsigned logical, double factor)
{
    // Truncates toward zero. At 144 DPI the factor is 1.5, so 1280 logical units become 1920
    // pixels.
    return int(logical * factor);
}

// Non-client areas (title bar, borders) follow the monitor's DPI on Windows 10
// before the Creators Update only when asked; later systems do it for
// per-monitor aware programs and may lack the call.
void enableNonClientDpiScaling(HWND window)
{
    // The function is looked up at run time so the program still starts where User32 lacks it;
    // each successful load is matched by the FreeLibrary below.
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")))) {
        enable(window);
    }
    FreeLibrary(user32);
}

} // namespace

Win32Window::Win32Window()
{
    ++liveWindows;
}

Win32Window::~Win32Window()
{
    --liveWindows;
    // Inside the base destructor, the virtual onDestroy call in destroy() resolves to the base
    // version, so a derived class's hook does not run from here. The count drops first so that the
    // last object's destroy() unregisters the class.
    destroy();
}

int Win32Window::liveCount()
{
    return liveWindows;
}

bool Win32Window::create(const std::wstring &title, const Point &origin, const Size &size)
{
    // This object is already counted in liveWindows, so the destroy() here never unregisters the
    // class just before it is needed.
    destroy();
    registerWindowClass(windowProc);

    const POINT target{LONG(origin.x), LONG(origin.y)};
    const UINT dpi = KestrelGetDpiForMonitor(MonitorFromPoint(target, MONITOR_DEFAULTTONEAREST));
    // 96 DPI is the system's 100% scale. At 120 DPI the factor is 1.25, so a width of 800 becomes
    // 1000.
    const double factor = dpi / 96.0;

    // WS_VISIBLE is absent, so the window starts hidden. `this` travels as the creation parameter
    // that windowProc reads at WM_NCCREATE.
    HWND window = CreateWindowExW(0, windowClassName, title.c_str(), WS_OVERLAPPEDWINDOW, scale(origin.x, factor),
                                  scale(origin.y, factor), scale(size.width, factor),
                                  scale(size.height, factor), nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    applyTitleBarTheme(window);
    return onCreate();
}

void Win32Window::destroy()
{
    // The hook runs even when there is no window. WM_DESTROY calls it again once DestroyWindow
    // runs, so overrides must tolerate being called twice.
    onDestroy();
    if (m_window) {
        // Cleared first: the WM_DESTROY this sends finds nothing left to do.
        HWND window = m_window;
        m_window = nullptr;
        DestroyWindow(window);
    }
    // Only reaches zero from the destructor of the last object, since every live object counts
    // itself.
    if (liveWindows == 0)
        unregisterWindowClass();
}

void Win32Window::setChildContent(HWND content)
{
    m_child = content;
    // A window made without a parent is a pop-up; a child must say so.
    const LONG_PTR style = GetWindowLongPtrW(content, GWL_STYLE);
    // The style changes before SetParent, so the window is already a child when it is re-parented.
    SetWindowLongPtrW(content, GWL_STYLE, (style & ~LONG_PTR(WS_POPUP)) | WS_CHILD | WS_VISIBLE);
    SetParent(content, m_window);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(content);
}

RECT Win32Window::clientArea() const
{
    RECT frame{};
    GetClientRect(m_window, &frame);
    return frame;
}

Win32Window *Win32Window::fromHandle(HWND window)
{
    // Null for windows whose user data was never set or was cleared at WM_DESTROY.
    return reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    // Messages that arrive before WM_NCCREATE find no object and fall through to DefWindowProcW
    // below.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTW *>(lparam);
        auto *self = static_cast<Win32Window *>(create->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        // Set here so handle() is valid for the creation messages that arrive before
        // CreateWindowExW returns.
        self->m_window = window;
        enableNonClientDpiScaling(window);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    if (Win32Window *self = fromHandle(window))
        return self->messageHandler(window, message, wparam, lparam);
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    switch (message) {
    case WM_DESTROY: {
        // Nothing of this object may be reached through the window any more.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        m_window = nullptr;
        onDestroy();
        m_child = nullptr;
        if (m_quitOnClose)
            PostQuitMessage(0);
        return 0;
    }
    case WM_SIZE:
        // Keeps the child covering the whole client area as the frame is resized.
        if (m_child) {
            const RECT frame = clientArea();
            MoveWindow(m_child, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        if (m_child)
            SetFocus(m_child);
        return 0;
    case WM_DPICHANGED: {
        // The system supplies a rectangle sized for the new DPI; taking it as is keeps the
        // window's logical size.
        const auto *suggested = reinterpret_cast<const RECT *>(lparam);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    case WM_SETTINGCHANGE:
        if (isAppModeChange(lparam))
            applyTitleBarTheme(window);
        // Breaks rather than returning, so DefWindowProcW still sees the setting change.
        break;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

bool Win32Window::onCreate()
{
    return true;
}

void Win32Window::onDestroy() {}

} // namespace tellwick::win32
