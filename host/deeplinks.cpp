#include "deeplinks.h"

#include <engine/pluginregistrar.h>
#include <links/deeplinklistener.h>
#include <links/singleinstance.h>

#include <QPointer>

namespace tellwick {

namespace {
QString s_initialLink;
QPointer<links::SingleInstance> s_instance;
} // namespace

void prepareDeepLinks(const QString &initialLink, links::SingleInstance *instance)
{
    s_initialLink = initialLink;
    s_instance = instance;
}

void publishDeepLinkListener(kestrel::PluginRegistrar *registrar)
{
    auto *listener = new links::DeepLinkListener(s_initialLink);
    if (s_instance)
        QObject::connect(s_instance.data(), &links::SingleInstance::linkReceived, listener,
                         &links::DeepLinkListener::deliver);
    registrar->publish(listener);
}

} // namespace tellwick
