#pragma once

// What the test engine hands the test application's entry point: the plain
// facts that the Qt engine's AppHost (platform/engine/apphost.h) would give,
// without Qt, which is not built for Windows here.

extern "C" {

struct TestAppHost {
    int argc;
    const char *const *argv;    // the entry-point arguments, UTF-8
    int pluginCount;
    const char *const *plugins; // registrar names, in the order they were asked for
    const wchar_t *assetsPath;  // absolute
};

using TestAppEntryPoint = bool (*)(const TestAppHost *host);
}
