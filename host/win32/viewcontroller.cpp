/*
 * Wraps the engine's C view-controller interface in an owning object. create() builds the engine
 * from a start record and lets the caller register plug-ins on it. It then makes the controller
 * and keeps it only if it has a native view. The destructor destroys the controller. Next-frame
 * callbacks reach the engine as a static function with `this` as user data. Top-level window
 * messages go to the engine first, and nullopt means the engine did not handle the message.
 */
#include "viewcontroller.h"

#include <cstdio>
#include <vector>

namespace tellwick::win32 {

namespace {

KestrelEngineRef createEngine(const StartRecord &record)
{
    // Every pointer placed in `properties` borrows from `record` or from this local vector; both
    // are valid through the KestrelEngineCreate call at the end.
    std::vector<const char *> argv;
    argv.reserve(record.entryPointArguments.size());
    for (const std::string &argument : record.entryPointArguments)
        argv.push_back(argument.c_str());
    KestrelEngineProperties properties{};
    properties.assetsPath = record.assetsPath.c_str();
    properties.icuDataPath = record.icuDataPath.c_str();
    properties.appLibraryPath = record.appLibraryPath.c_str();
    properties.entryPoint = record.entryPoint.c_str();
    properties.entryPointArgc = int(argv.size());
    properties.entryPointArgv = argv.data();
    return KestrelEngineCreate(&properties);
}

} // namespace

std::unique_ptr<ViewController> ViewController::create(int width, int height, const StartRecord &record,
                                                       const PluginRegistration &registerPlugins)
{
    KestrelEngineRef engine = createEngine(record);
    KestrelViewControllerRef controller = nullptr;
    // When the engine is null, no plug-ins are registered and `controller` stays null, so the
    // shared failure path below reports it.
    if (engine) {
        if (registerPlugins)
            registerPlugins(engine);
        controller = KestrelViewControllerCreate(width, height, engine);
    }
    // A controller without a native view counts as a failure too. It is destroyed here so that all
    // three failures end in the same message and the same null result.
    if (controller && !KestrelViewControllerGetView(controller)) {
        KestrelViewControllerDestroy(controller);
        controller = nullptr;
    }
    if (!controller) {
        std::fputs("Failed to create view controller.\n", stderr);
        std::fflush(stderr);
        return nullptr;
    }
    return std::unique_ptr<ViewController>(new ViewController(controller));
}

ViewController::~ViewController()
{
    KestrelViewControllerDestroy(m_controller);
}

KestrelEngineRef ViewController::engine() const
{
    return KestrelViewControllerGetEngine(m_controller);
}

HWND ViewController::view() const
{
    return KestrelViewControllerGetView(m_controller);
}

void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrameCallback = std::move(callback);
    // A later call replaces the stored callback before re-registering. The engine receives `this`
    // as user data, which runNextFrameCallback casts back.
    KestrelEngineSetNextFrameCallback(engine(), &ViewController::runNextFrameCallback, this);
}

void ViewController::runNextFrameCallback(void *self)
{
    auto *controller = static_cast<ViewController *>(self);
    // Moved out first: the callback may set the next one.
    std::function<void()> callback = std::move(controller->m_nextFrameCallback);
    // The stored callback is empty if none was set or it already ran, so an extra frame
    // notification does nothing.
    if (callback)
        callback();
}

void ViewController::forceRedraw()
{
    KestrelViewControllerForceRedraw(m_controller);
}

void ViewController::reloadSystemFonts()
{
    KestrelEngineReloadSystemFonts(engine());
}

std::optional<LRESULT> ViewController::handleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam,
                                                                LPARAM lparam)
{
    LRESULT result = 0;
    // `result` is only meaningful when the engine reports the message as handled; otherwise the
    // caller gets nullopt and should run its own handling.
    if (KestrelViewControllerHandleTopLevelWindowProc(m_controller, window, message, wparam, lparam, &result))
        return result;
    return std::nullopt;
}

} // namespace tellwick::win32
