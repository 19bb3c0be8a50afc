#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QQmlEngine;

namespace kestrel {

// What the engine hands a plug-in for its name. The plug-in publishes its
// channel object here; the application finds it by the same name
// (AppHost::channel). The registrar belongs to the engine and keeps the
// channel until the engine shuts down, after the application's root item and
// the QML engine are gone, so the application may use channels while it shuts
// down.
class PluginRegistrar
{
public:
    PluginRegistrar(QString name, QQmlEngine *qmlEngine);
    ~PluginRegistrar();
    PluginRegistrar(const PluginRegistrar &) = delete;
    PluginRegistrar &operator=(const PluginRegistrar &) = delete;

    const QString &name() const { return m_name; }
    // The engine the application's QML runs in, for plug-ins that add image
    // providers or similar.
    QQmlEngine *qmlEngine() const { return m_qmlEngine; }

    // Takes ownership of `channel` and makes it the channel of this name. A
    // channel published earlier under the same name is destroyed.
    void publish(QObject *channel);
    QObject *channel() const { return m_channel.get(); }

private:
    QString m_name;
    QQmlEngine *m_qmlEngine;
    std::unique_ptr<QObject> m_channel;
};

} // namespace kestrel
