#pragma once

#include <span>

namespace kestrel {
class Engine;
class PluginRegistrar;
} // namespace kestrel

namespace tellwick {

// A plug-in of a platform interface: the name of its registrar and its
// registration entry point, which publishes the plug-in's channel.
struct PluginEntry {
    const char *registrarName;
    void (*registerWith)(kestrel::PluginRegistrar *registrar);
};

// Every plug-in, in registration order.
std::span<const PluginEntry> plugins();

// Registers every plug-in with `engine`, in order, each through the
// registrar the engine hands out for its name.
void registerPlugins(kestrel::Engine &engine);

} // namespace tellwick
