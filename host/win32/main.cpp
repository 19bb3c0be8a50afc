// tellwick_softphone.exe: the process, its one top-level window and the
// message loop. Everything else lives in the application library
// data\app.so, which the UI engine loads and runs in the window.

#include "commandline.h"
#include "console.h"
#include "kestrelwindow.h"
#include "startrecord.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <memory>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int)
{
    using namespace tellwick::win32;

    prepareConsole();
    // The engine and the plug-ins use COM on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    StartRecord record = StartRecord::forBaseFolder(L"data");
    record.entryPointArguments = entryPointArguments();

    auto window = std::make_unique<KestrelWindow>(std::move(record));
    if (!window->create(L"Tellwick", {10, 10}, {1280, 720})) {
        window.reset();
        return EXIT_FAILURE;
    }
    window->setQuitOnClose(true);

    MSG message;
    // GetMessage answers -1 on an error, which is no reason to spin.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return EXIT_SUCCESS;
}
