#pragma once

#include <QObject>
#include <QString>

namespace kestrel {

// What the engine hands a plug-in for its name. A plug-in publishes its
// channel object here; the application finds it by the same name
// (Engine::channel). The registrar outlives nothing but the engine.
class PluginRegistrar
{
public:
    explicit PluginRegistrar(QString name) : m_name(std::move(name)) {}
    const QString &name() const { return m_name; }

    void publish(QObject *channel) { m_channel = channel; }
    QObject *channel() const { return m_channel; }

private:
    QString m_name;
    QObject *m_channel = nullptr;
};

} // namespace kestrel
