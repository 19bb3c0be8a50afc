#include "kestrelwindow.h"

#include "plugins.h"

namespace tellwick::win32 {

KestrelWindow::KestrelWindow(StartRecord record) : m_record(std::move(record)) {}

KestrelWindow::~KestrelWindow()
{
    // Here, not in the base's destructor, so that this class's hook runs.
    destroy();
}

bool KestrelWindow::onCreate()
{
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = clientArea();
    m_controller = ViewController::create(frame.right - frame.left, frame.bottom - frame.top, m_record,
                                          registerPlugins);
    if (!m_controller)
        return false;
    setChildContent(m_controller->view());
    m_controller->setNextFrameCallback([this] {
        if (HWND window = handle())
            ShowWindow(window, SW_SHOWNORMAL);
    });
    m_controller->forceRedraw();
    return true;
}

void KestrelWindow::onDestroy()
{
    m_controller.reset();
    Win32Window::onDestroy();
}

LRESULT KestrelWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept
{
    if (m_controller) {
        if (const auto answer = m_controller->handleTopLevelWindowProc(window, message, wparam, lparam))
            return *answer;
    }
    if (message == WM_FONTCHANGE && m_controller)
        m_controller->reloadSystemFonts();
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

} // namespace tellwick::win32
