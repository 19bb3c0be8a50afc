#pragma once

// The UI engine as the Windows host program sees it: a C interface, so that
// the program and the engine library (kestrel_engine.dll) may come from
// different compilers. The engine behind it is the one of engine.h and
// viewcontroller.h: it loads the application library named by the
// properties and calls its entry point with an AppHost (apphost.h).
//
// Everything here runs on the thread that runs the host's message loop.

#include <windows.h>

#ifdef KESTREL_ENGINE_BUILDING_DLL
#define KESTREL_EXPORT __declspec(dllexport)
#else
#define KESTREL_EXPORT __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct KestrelEngineState *KestrelEngineRef;
typedef struct KestrelViewControllerState *KestrelViewControllerRef;
typedef struct KestrelPluginRegistrarState *KestrelPluginRegistrarRef;

// The start record. The three paths are relative to the folder of the
// running executable (absolute paths are taken as they are).
typedef struct {
    const wchar_t *assetsPath;     // data\kestrel_assets
    const wchar_t *icuDataPath;    // data\icudtl.dat
    const wchar_t *appLibraryPath; // data\app.so
    // Name of the application's entry point; null or empty selects
    // "kestrel_app_main" (kestrel::DefaultEntryPoint).
    const char *entryPoint;
    // Handed to the application unchanged, UTF-8.
    int entryPointArgc;
    const char *const *entryPointArgv;
} KestrelEngineProperties;

// Loads the application library. Null when it is missing, cannot be loaded
// or lacks the entry point. The strings are copied.
KESTREL_EXPORT KestrelEngineRef KestrelEngineCreate(const KestrelEngineProperties *properties);
// Destroys an engine that no view controller took over.
KESTREL_EXPORT void KestrelEngineDestroy(KestrelEngineRef engine);
// The registrar of the plug-in `name` (UTF-8); the same one for the same
// name. Owned by the engine.
KESTREL_EXPORT KestrelPluginRegistrarRef KestrelEngineGetPluginRegistrar(KestrelEngineRef engine, const char *name);
// `callback(userData)` runs once, from the message loop, after the next
// frame has been rendered. A later call replaces a callback not yet run.
KESTREL_EXPORT void KestrelEngineSetNextFrameCallback(KestrelEngineRef engine, void (*callback)(void *userData),
                                                      void *userData);
KESTREL_EXPORT void KestrelEngineReloadSystemFonts(KestrelEngineRef engine);

// Takes `engine` over (also when it fails), runs the application in a view of
// `width` x `height` pixels and returns the controller; null when the
// application's entry point fails. The view's window is created hidden and
// without a parent.
KESTREL_EXPORT KestrelViewControllerRef KestrelViewControllerCreate(int width, int height, KestrelEngineRef engine);
// Shuts the application and the engine down and destroys the view.
KESTREL_EXPORT void KestrelViewControllerDestroy(KestrelViewControllerRef controller);
KESTREL_EXPORT KestrelEngineRef KestrelViewControllerGetEngine(KestrelViewControllerRef controller);
// The view's native window; null when the engine made none.
KESTREL_EXPORT HWND KestrelViewControllerGetView(KestrelViewControllerRef controller);
KESTREL_EXPORT void KestrelViewControllerForceRedraw(KestrelViewControllerRef controller);
// Offers a message of the top-level window to the engine. True when the
// engine handled it, with its answer in `*result`.
KESTREL_EXPORT BOOL KestrelViewControllerHandleTopLevelWindowProc(KestrelViewControllerRef controller, HWND window,
                                                                  UINT message, WPARAM wparam, LPARAM lparam,
                                                                  LRESULT *result);

// The DPI of `monitor`, as the engine scales its views for it.
KESTREL_EXPORT UINT KestrelGetDpiForMonitor(HMONITOR monitor);
// Makes the engine write to the process's current standard output and error
// (after the host allocated a console and reopened them).
KESTREL_EXPORT void KestrelResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif
