#pragma once

#include "apphost.h"
#include "enginestartrecord.h"
#include "pluginregistrar.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <map>
#include <memory>

namespace kestrel {

// The UI engine: the loaded application library, the QML engine the
// application runs in, its root item, and the plug-in channels by name.
//
// Shut-down order (destructor): the root item first (the application does
// its shut-down work in the root's destruction), then the QML engine with
// the objects the application parented to it, then the plug-in channels. The
// application library is never unloaded: it registers QML types, metatypes
// and resources in Qt's process-wide registries, and those keep pointers into
// its code and data until the process ends.
class Engine final : public AppHost
{
public:
    // Loads the application library named by `record` and resolves its entry
    // point. Null when the library is missing, cannot be loaded, or lacks the
    // entry point; the reason goes to the "kestrel.engine" logging category
    // at info level (off unless enabled, e.g. with
    // QT_LOGGING_RULES=kestrel.engine.info=true).
    static std::unique_ptr<Engine> load(const EngineStartRecord &record);
    ~Engine() override;

    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    QQmlEngine *qmlEngine() override;
    QStringList arguments() const override;
    QString assetsPath() const override;
    bool runApp(const QUrl &rootQml, const QVariantMap &initialProperties) override;
    QObject *channel(const QString &name) const override;

    // The registrar of the plug-in `name`; the same registrar for the same
    // name. Valid until the engine is destroyed.
    PluginRegistrar *registrarForPlugin(const QString &name);

    // Calls the application's entry point once; the root the application
    // passes to runApp() goes into `view` and follows its size. Returns the
    // entry point's result.
    bool run(QQuickWindow *view);
    QQuickItem *rootItem() const { return m_root; }

    // Destroys the root item, if any.
    void releaseRoot();

private:
    Engine(const EngineStartRecord &record, AppEntryPoint entryPoint);

    EngineStartRecord m_record;
    QString m_assetsPath;
    AppEntryPoint m_entryPoint;
    bool m_ran = false;
    // Declared before the QML engine so that they are destroyed after it.
    std::map<QString, std::unique_ptr<PluginRegistrar>> m_registrars;
    std::unique_ptr<QQmlEngine> m_qmlEngine;
    QPointer<QQuickWindow> m_view;
    QPointer<QQuickItem> m_root;
};

} // namespace kestrel
