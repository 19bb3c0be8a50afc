#pragma once

// The contract between the UI engine and the application library (data/app.so).
// The engine loads the library, resolves its entry point and calls it once with
// an AppHost; the application hands its root back through runApp().

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace kestrel {

class AppHost
{
public:
    virtual ~AppHost() = default;

    // The QML engine that will own the application's objects. Objects the
    // application parents to it are destroyed after the root item.
    virtual QQmlEngine *qmlEngine() = 0;
    // The entry-point arguments of the start record, unchanged.
    virtual QStringList arguments() const = 0;
    // Absolute path of the asset folder (data/kestrel_assets).
    virtual QString assetsPath() const = 0;
    // Creates the root item from `rootQml` with the given initial properties
    // and makes it the view's content, sized to the view. False (with the QML
    // errors printed) when the component cannot be created.
    virtual bool runApp(const QUrl &rootQml, const QVariantMap &initialProperties) = 0;
    // The channel object that the plug-in registered under `name` published,
    // or null. Every plug-in is registered before the entry point runs; the
    // channels outlive the root item and the QML engine.
    virtual QObject *channel(const QString &name) const = 0;
};

// Default entry point of the application library (the start record's empty
// entry-point name selects it).
inline constexpr const char *DefaultEntryPoint = "kestrel_app_main";
using AppEntryPoint = bool (*)(AppHost *host);

} // namespace kestrel
