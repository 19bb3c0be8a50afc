#include "engine.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include <dlfcn.h>

Q_LOGGING_CATEGORY(lcEngine, "kestrel.engine", QtWarningMsg)

namespace kestrel {

namespace {

void printComponentErrors(const QQmlComponent &component)
{
    const QList<QQmlError> errors = component.errors();
    for (const QQmlError &error : errors)
        qCWarning(lcEngine).noquote() << error.toString();
}

} // namespace

std::unique_ptr<Engine> Engine::load(const EngineStartRecord &record)
{
    const QString path = EngineStartRecord::resolve(record.appLibraryPath);
    if (!QFileInfo(path).isFile()) {
        qCInfo(lcEngine).noquote() << "no application library at" << path;
        return nullptr;
    }
    // RTLD_LOCAL: the application's symbols stay its own. The handle is never
    // closed (see the class comment).
    void *library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qCInfo(lcEngine).noquote() << "cannot load" << path << ":" << dlerror();
        return nullptr;
    }
    const QByteArray entryName =
        record.entryPointName.isEmpty() ? QByteArray(DefaultEntryPoint) : record.entryPointName.toUtf8();
    dlerror();
    auto entryPoint = reinterpret_cast<AppEntryPoint>(dlsym(library, entryName.constData()));
    if (!entryPoint) {
        qCInfo(lcEngine).noquote() << path << "has no entry point" << entryName;
        return nullptr;
    }
    return std::unique_ptr<Engine>(new Engine(record, entryPoint));
}

Engine::Engine(const EngineStartRecord &record, AppEntryPoint entryPoint)
    : m_record(record),
      m_assetsPath(EngineStartRecord::resolve(record.assetsPath)),
      m_entryPoint(entryPoint),
      m_qmlEngine(std::make_unique<QQmlEngine>())
{
    // Where the application's QML modules live in its resources.
    m_qmlEngine->addImportPath(QStringLiteral("qrc:/qt/qml"));
}

Engine::~Engine()
{
    releaseRoot();
    m_qmlEngine.reset();
    m_registrars.clear();
}

QQmlEngine *Engine::qmlEngine()
{
    return m_qmlEngine.get();
}

QStringList Engine::arguments() const
{
    return m_record.entryPointArguments;
}

QString Engine::assetsPath() const
{
    return m_assetsPath;
}

QObject *Engine::channel(const QString &name) const
{
    const auto it = m_registrars.find(name);
    return it == m_registrars.end() ? nullptr : it->second->channel();
}

PluginRegistrar *Engine::registrarForPlugin(const QString &name)
{
    auto &registrar = m_registrars[name];
    if (!registrar)
        registrar = std::make_unique<PluginRegistrar>(name, m_qmlEngine.get());
    return registrar.get();
}

bool Engine::run(QQuickWindow *view)
{
    if (m_ran) {
        qCWarning(lcEngine) << "the application's entry point runs only once";
        return false;
    }
    m_ran = true;
    m_view = view;
    return m_entryPoint(this);
}

bool Engine::runApp(const QUrl &rootQml, const QVariantMap &initialProperties)
{
    if (!m_view) {
        qCWarning(lcEngine) << "runApp() needs a view: call it from the entry point";
        return false;
    }
    if (m_root) {
        qCWarning(lcEngine) << "runApp() was already called";
        return false;
    }
    QQmlComponent component(m_qmlEngine.get(), rootQml, QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        if (component.isLoading())
            qCWarning(lcEngine).noquote() << rootQml.toString() << "is not available at once";
        printComponentErrors(component);
        return false;
    }
    QObject *object = component.beginCreate(m_qmlEngine->rootContext());
    if (!object) {
        printComponentErrors(component);
        return false;
    }
    auto *root = qobject_cast<QQuickItem *>(object);
    if (!root) {
        component.completeCreate();
        delete object;
        qCWarning(lcEngine).noquote() << rootQml.toString() << "does not make an Item";
        return false;
    }
    // Parent and size the root before completion, so that its
    // Component.onCompleted already sees its window and final size.
    if (!initialProperties.isEmpty())
        component.setInitialProperties(root, initialProperties);
    QQuickItem *content = m_view->contentItem();
    root->setParentItem(content);
    root->setSize(content->size());
    component.completeCreate();
    if (component.isError()) {
        printComponentErrors(component);
        delete root;
        return false;
    }
    QQmlEngine::setObjectOwnership(root, QQmlEngine::CppOwnership);
    QObject::connect(content, &QQuickItem::widthChanged, root, [root, content] { root->setWidth(content->width()); });
    QObject::connect(content, &QQuickItem::heightChanged, root,
                     [root, content] { root->setHeight(content->height()); });
    m_root = root;
    return true;
}

void Engine::releaseRoot()
{
    delete m_root.data();
}

} // namespace kestrel
