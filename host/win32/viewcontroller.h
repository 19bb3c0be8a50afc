#pragma once

#include "startrecord.h"

#include <engine/win32/kestrel_windows.h>

#include <functional>
#include <memory>
#include <optional>

namespace tellwick::win32 {

// The engine and its view, owned: the C interface of kestrel_windows.h as one
// object whose destruction shuts the application down.
class ViewController
{
public:
    // Runs before the application's entry point, so the application finds
    // every plug-in when it starts.
    using PluginRegistration = std::function<void(KestrelEngineRef)>;

    // Creates the engine from `record`, registers the plug-ins with it and runs
    // the application in a view of `width` x `height` pixels. Null when the
    // engine, the controller or its view cannot be made; then "Failed to
    // create view controller." goes to standard error.
    static std::unique_ptr<ViewController> create(int width, int height, const StartRecord &record,
                                                  const PluginRegistration &registerPlugins);
    ~ViewController();

    ViewController(const ViewController &) = delete;
    ViewController &operator=(const ViewController &) = delete;

    KestrelEngineRef engine() const;
    // The view's native window.
    HWND view() const;

    // `callback` runs once after the next rendered frame.
    void setNextFrameCallback(std::function<void()> callback);
    void forceRedraw();
    void reloadSystemFonts();
    // The engine's answer when it handles this top-level message.
    std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

private:
    explicit ViewController(KestrelViewControllerRef controller) : m_controller(controller) {}
    static void runNextFrameCallback(void *self);

    KestrelViewControllerRef m_controller;
    std::function<void()> m_nextFrameCallback;
};

} // namespace tellwick::win32
