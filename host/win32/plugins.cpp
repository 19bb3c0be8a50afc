#include "plugins.h"

namespace tellwick::win32 {

namespace {

// The plug-in libraries for Windows are built with the engine against Qt for
// Windows (docs/windows.md); until one exists its entry only takes the
// registrar, which the engine has made under the plug-in's name.
void registrarOnly(KestrelPluginRegistrarRef) {}

constexpr PluginEntry pluginTable[] = {
    {"deep_link_listener", registrarOnly},
    {"audio_player", registrarOnly},
    {"connectivity_monitor", registrarOnly},
    {"file_picker", registrarOnly},
    {"firebase_core", registrarOnly},
    {"media_engine", registrarOnly},
    {"room_client", registrarOnly},
    {"url_opener", registrarOnly},
};

} // namespace

std::span<const PluginEntry> plugins()
{
    return pluginTable;
}

void registerPlugins(KestrelEngineRef engine)
{
    for (const PluginEntry &plugin : pluginTable)
        plugin.registerWith(KestrelEngineGetPluginRegistrar(engine, plugin.registrarName));
}

} // namespace tellwick::win32
