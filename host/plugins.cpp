#include "plugins.h"

#include <engine/engine.h>
#include <engine/pluginregistrar.h>

#include <QObject>

namespace tellwick {

namespace {

// Each plug-in publishes its channel; until the platform interfaces are
// written the channels are empty objects that carry the registrar's name.
void publishEmptyChannel(kestrel::PluginRegistrar *registrar)
{
    registrar->publish(new QObject);
}

void registerDeepLinkListener(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerAudioPlayer(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerConnectivityMonitor(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerFilePicker(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

// Push-service support; the push service itself acts only on phones.
void registerFirebaseCore(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerMediaEngine(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerRoomClient(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

void registerUrlOpener(kestrel::PluginRegistrar *registrar)
{
    publishEmptyChannel(registrar);
}

constexpr PluginEntry pluginTable[] = {
    {"deep_link_listener", registerDeepLinkListener},
    {"audio_player", registerAudioPlayer},
    {"connectivity_monitor", registerConnectivityMonitor},
    {"file_picker", registerFilePicker},
    {"firebase_core", registerFirebaseCore},
    {"media_engine", registerMediaEngine},
    {"room_client", registerRoomClient},
    {"url_opener", registerUrlOpener},
};

} // namespace

std::span<const PluginEntry> plugins()
{
    return pluginTable;
}

void registerPlugins(kestrel::Engine &engine)
{
    for (const PluginEntry &plugin : pluginTable)
        plugin.registerWith(engine.registrarForPlugin(QString::fromLatin1(plugin.registrarName)));
}

} // namespace tellwick
