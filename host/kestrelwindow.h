#pragma once

#include "hostwindow.h"

#include <engine/enginestartrecord.h>

#include <memory>

namespace kestrel {
class ViewController;
}

namespace tellwick {

// The main window: hosts the engine's view, which runs the application.
class KestrelWindow : public HostWindow
{
    Q_OBJECT

public:
    explicit KestrelWindow(kestrel::EngineStartRecord record);
    ~KestrelWindow() override;

    // Null until the window is created and after it is destroyed.
    kestrel::ViewController *viewController() const { return m_controller.get(); }

protected:
    bool handleEvent(QEvent *event) override;
    // Creates the view controller at the client size with the plug-ins
    // registered, makes its view the window's content, and shows the window
    // once the application's first frame has been rendered.
    bool onCreate() override;
    // Releases the view controller, which shuts the application down.
    void onDestroy() override;

private:
    kestrel::EngineStartRecord m_record;
    std::unique_ptr<kestrel::ViewController> m_controller;
};

} // namespace tellwick
