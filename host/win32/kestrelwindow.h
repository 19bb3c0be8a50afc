#pragma once

#include "startrecord.h"
#include "viewcontroller.h"
#include "win32window.h"

#include <memory>

namespace tellwick::win32 {

// The main window: hosts the engine's view, which runs the application.
class KestrelWindow : public Win32Window
{
public:
    explicit KestrelWindow(StartRecord record);
    ~KestrelWindow() override;

protected:
    // Offers each message to the engine first; a font change reloads the
    // engine's system fonts.
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    // Creates the view controller at the client size with the plug-ins
    // registered, makes its view the window's content, and shows the window
    // once the application's first frame has been rendered.
    bool onCreate() override;
    // Releases the view controller, which shuts the application down.
    void onDestroy() override;

private:
    StartRecord m_record;
    std::unique_ptr<ViewController> m_controller;
};

} // namespace tellwick::win32
