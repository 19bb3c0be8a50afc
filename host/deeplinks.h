#pragma once

#include <QString>

namespace kestrel {
class PluginRegistrar;
} // namespace kestrel

namespace tellwick {

namespace links {
class SingleInstance;
} // namespace links

// The link the program was opened with (its first argument), and the running
// instance that receives later links. main() sets them before the plug-ins
// are registered.
void prepareDeepLinks(const QString &initialLink, links::SingleInstance *instance);

// The "deep_link_listener" plug-in: publishes the listener channel.
void publishDeepLinkListener(kestrel::PluginRegistrar *registrar);

} // namespace tellwick
