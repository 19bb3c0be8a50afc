#include "plugins.h"

#include "deeplinks.h"

#include <engine/engine.h>
#include <engine/pluginregistrar.h>

#include <QObject>

namespace tellwick {

namespace {

// Each plug-in publishes its channel; until its platform interface is written
// a plug-in's entry publishes an empty object under the registrar's name.
// (Firebase core is the push-service support, which acts only on phones.)
void publishEmptyChannel(kestrel::PluginRegistrar *registrar)
{
    registrar->publish(new QObject);
}

constexpr PluginEntry pluginTable[] = {
    {"deep_link_listener", publishDeepLinkListener},
    {"audio_player", publishEmptyChannel},
    {"connectivity_monitor", publishEmptyChannel},
    {"file_picker", publishEmptyChannel},
    {"firebase_core", publishEmptyChannel},
    {"media_engine", publishEmptyChannel},
    {"room_client", publishEmptyChannel},
    {"url_opener", publishEmptyChannel},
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
