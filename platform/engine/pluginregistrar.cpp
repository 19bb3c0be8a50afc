#include "pluginregistrar.h"

#include <QQmlEngine>

namespace kestrel {

PluginRegistrar::PluginRegistrar(QString name, QQmlEngine *qmlEngine) : m_name(std::move(name)), m_qmlEngine(qmlEngine)
{}

PluginRegistrar::~PluginRegistrar() = default;

void PluginRegistrar::publish(QObject *channel)
{
    if (channel == m_channel.get())
        return;
    if (channel) {
        // The registrar owns it: neither a Qt parent nor QML's garbage
        // collector may delete it behind our back.
        channel->setParent(nullptr);
        QQmlEngine::setObjectOwnership(channel, QQmlEngine::CppOwnership);
        if (channel->objectName().isEmpty())
            channel->setObjectName(m_name);
    }
    m_channel.reset(channel);
}

} // namespace kestrel
