#pragma once

#include <engine/win32/kestrel_windows.h>

#include <span>

namespace tellwick::win32 {

// A plug-in of a platform interface: the name of its registrar and its
// registration entry point.
struct PluginEntry {
    const char *registrarName;
    void (*registerWith)(KestrelPluginRegistrarRef registrar);
};

// Every plug-in, in registration order (the same names and order as the Linux
// program's, host/plugins.cpp).
std::span<const PluginEntry> plugins();

// Registers every plug-in with `engine`, in order, each through the registrar
// the engine hands out for its name.
void registerPlugins(KestrelEngineRef engine);

} // namespace tellwick::win32
