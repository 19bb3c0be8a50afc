// kestrel_engine.dll for the tests of the Windows program: the engine's C
// interface (kestrel_windows.h) over a plain Win32 child window instead of Qt.
// It loads the application library and calls its entry point as the real
// engine does, renders a "frame" some time after a redraw is forced, and
// reports on standard output what the program asked of it.
//
// The environment steers it:
//   TELLWICK_TEST_FRAME_GATE  name of an event; the first frame waits for it
//                             (else it comes 50 ms after the redraw)
//   TELLWICK_TEST_DPI         the DPI reported for every monitor (else the
//                             system's, from GetDpiForMonitor)
//   TELLWICK_TEST_NO_VIEW     when set, the controller comes without a view
//
// Lines it writes: "redraw forced", "frame rendered", "fonts reloaded",
// "engine shut down".
//
// A test posts the view dpiChangeMessage to have the top-level window receive
// WM_DPICHANGED for 144 DPI with the rectangle 100, 120, 1600 x 900 (Wine
// sends none, and the message carries a pointer, so it must come from
// within the process).

#define KESTREL_ENGINE_BUILDING_DLL
#include <engine/win32/kestrel_windows.h>

#include "testapphost.h"

#include <shellscalingapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// A message the engine answers itself when the host offers it, so a test can
// tell that the host asks the engine first.
constexpr UINT engineAnsweredMessage = WM_APP + 0x4B;
constexpr LRESULT engineAnswer = 0x4B57;

struct KestrelPluginRegistrarState {
    std::string name;
};

struct KestrelEngineState {
    HMODULE app = nullptr;
    TestAppEntryPoint entryPoint = nullptr;
    std::vector<std::string> arguments;
    std::wstring assetsPath;
    std::vector<std::unique_ptr<KestrelPluginRegistrarState>> registrars;
    void (*frameCallback)(void *) = nullptr;
    void *frameCallbackData = nullptr;
};

struct KestrelViewControllerState {
    std::unique_ptr<KestrelEngineState> engine;
    HWND view = nullptr;
};

namespace {

constexpr const wchar_t *viewClassName = L"KestrelTestView";
constexpr UINT frameReadyMessage = WM_APP + 1;
constexpr UINT_PTR frameTimer = 1;
constexpr UINT dpiChangeMessage = WM_APP + 0x4C;

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

std::wstring environment(const wchar_t *name)
{
    wchar_t value[256];
    const DWORD length = GetEnvironmentVariableW(name, value, 256);
    return length > 0 && length < 256 ? std::wstring(value, length) : std::wstring();
}

// `path` against the folder of the running executable.
std::wstring resolve(const wchar_t *path)
{
    std::wstring relative(path ? path : L"");
    if (relative.size() > 1 && (relative[1] == L':' || relative[0] == L'\\'))
        return relative;
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring folder(program, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder + relative;
}

void renderFrame(KestrelViewControllerState *controller)
{
    say("frame rendered");
    KestrelEngineState &engine = *controller->engine;
    auto callback = engine.frameCallback;
    void *data = engine.frameCallbackData;
    engine.frameCallback = nullptr;
    if (callback)
        callback(data);
}

LRESULT CALLBACK viewProc(HWND view, UINT message, WPARAM wparam, LPARAM lparam)
{
    auto *controller = reinterpret_cast<KestrelViewControllerState *>(GetWindowLongPtrW(view, GWLP_USERDATA));
    if (controller && message == frameReadyMessage) {
        renderFrame(controller);
        return 0;
    }
    if (message == dpiChangeMessage) {
        RECT suggested{100, 120, 100 + 1600, 120 + 900};
        SendMessageW(GetAncestor(view, GA_ROOT), WM_DPICHANGED, MAKEWPARAM(144, 144),
                     reinterpret_cast<LPARAM>(&suggested));
        return 0;
    }
    if (controller && message == WM_TIMER && wparam == frameTimer) {
        KillTimer(view, frameTimer);
        renderFrame(controller);
        return 0;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

} // namespace

extern "C" {

KestrelEngineRef KestrelEngineCreate(const KestrelEngineProperties *properties)
{
    HMODULE app = LoadLibraryW(resolve(properties->appLibraryPath).c_str());
    if (!app)
        return nullptr;
    const char *name =
        properties->entryPoint && *properties->entryPoint ? properties->entryPoint : "kestrel_app_main";
    auto entryPoint = reinterpret_cast<TestAppEntryPoint>(reinterpret_cast<void *>(GetProcAddress(app, name)));
    if (!entryPoint) {
        FreeLibrary(app);
        return nullptr;
    }
    auto *engine = new KestrelEngineState;
    engine->app = app;
    engine->entryPoint = entryPoint;
    engine->assetsPath = resolve(properties->assetsPath);
    for (int i = 0; i < properties->entryPointArgc; ++i)
        engine->arguments.emplace_back(properties->entryPointArgv[i]);
    return engine;
}

void KestrelEngineDestroy(KestrelEngineRef engine)
{
    delete engine;
}

KestrelPluginRegistrarRef KestrelEngineGetPluginRegistrar(KestrelEngineRef engine, const char *name)
{
    for (const auto &registrar : engine->registrars) {
        if (registrar->name == name)
            return registrar.get();
    }
    engine->registrars.push_back(std::make_unique<KestrelPluginRegistrarState>(KestrelPluginRegistrarState{name}));
    return engine->registrars.back().get();
}

void KestrelEngineSetNextFrameCallback(KestrelEngineRef engine, void (*callback)(void *), void *userData)
{
    engine->frameCallback = callback;
    engine->frameCallbackData = userData;
}

void KestrelEngineReloadSystemFonts(KestrelEngineRef)
{
    say("fonts reloaded");
}

KestrelViewControllerRef KestrelViewControllerCreate(int width, int height, KestrelEngineRef engine)
{
    auto controller = std::make_unique<KestrelViewControllerState>();
    controller->engine.reset(engine);

    std::vector<const char *> argv;
    for (const std::string &argument : engine->arguments)
        argv.push_back(argument.c_str());
    std::vector<const char *> plugins;
    for (const auto &registrar : engine->registrars)
        plugins.push_back(registrar->name.c_str());
    const TestAppHost host{int(argv.size()), argv.data(), int(plugins.size()), plugins.data(),
                           engine->assetsPath.c_str()};
    if (!engine->entryPoint(&host))
        return nullptr;

    WNDCLASSW viewClass{};
    viewClass.lpfnWndProc = viewProc;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.lpszClassName = viewClassName;
    RegisterClassW(&viewClass);
    if (!environment(L"TELLWICK_TEST_NO_VIEW").empty())
        return controller.release();
    controller->view = CreateWindowExW(0, viewClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (controller->view)
        SetWindowLongPtrW(controller->view, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller.get()));
    return controller.release();
}

void KestrelViewControllerDestroy(KestrelViewControllerRef controller)
{
    if (controller->view)
        DestroyWindow(controller->view);
    delete controller;
    say("engine shut down");
}

KestrelEngineRef KestrelViewControllerGetEngine(KestrelViewControllerRef controller)
{
    return controller->engine.get();
}

HWND KestrelViewControllerGetView(KestrelViewControllerRef controller)
{
    return controller->view;
}

void KestrelViewControllerForceRedraw(KestrelViewControllerRef controller)
{
    say("redraw forced");
    const std::wstring gate = environment(L"TELLWICK_TEST_FRAME_GATE");
    if (gate.empty()) {
        SetTimer(controller->view, frameTimer, 50, nullptr);
        return;
    }
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, gate.c_str());
    HWND view = controller->view;
    std::thread([event, view] {
        if (event) {
            WaitForSingleObject(event, INFINITE);
            CloseHandle(event);
        }
        PostMessageW(view, frameReadyMessage, 0, 0);
    }).detach();
}

BOOL KestrelViewControllerHandleTopLevelWindowProc(KestrelViewControllerRef, HWND, UINT message, WPARAM, LPARAM,
                                                   LRESULT *result)
{
    if (message != engineAnsweredMessage)
        return FALSE;
    *result = engineAnswer;
    return TRUE;
}

UINT KestrelGetDpiForMonitor(HMONITOR monitor)
{
    const std::wstring forced = environment(L"TELLWICK_TEST_DPI");
    if (!forced.empty())
        return UINT(std::wcstoul(forced.c_str(), nullptr, 10));
    UINT dpiX = 96;
    UINT dpiY = 96;
    if (FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)))
        return 96;
    return dpiX;
}

void KestrelResyncOutputStreams() {}

} // extern "C"
