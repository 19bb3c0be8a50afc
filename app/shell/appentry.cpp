// The application library's entry point, called once by the UI engine.

#include "apphost.h"
#include "push/push.h"
#include "service/devicesetup.h"
#include "shell/appruntime.h"
#include "shell/dialerpagestate.h"
#include "shell/qmlmodules.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QWindow>

extern "C" Q_DECL_EXPORT bool kestrel_app_main(kestrel::AppHost *host)
{
    // The push service must be set up before anything else on phones; here it
    // finds none and carries on.
    tellwick::push::registerPushEarly();

    // The packaged fonts: Inter for text, Material Icons for the glyphs.
    const QDir fonts(host->assetsPath() + QStringLiteral("/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);

    // The only supported locale: texts are fixed English.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    tellwick::registerQmlModules();
    QQuickStyle::setStyle(QStringLiteral("Basic"));

    QQmlEngine *engine = host->qmlEngine();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto *runtime = new tellwick::AppRuntime(QStringLiteral(TELLWICK_SERVICE_HOST), host->assetsPath(), engine);
    QQmlEngine::setObjectOwnership(runtime->state(), QQmlEngine::CppOwnership);
    // Setup links reach the main screen through the deep-link listener.
    runtime->state()->setup()->setLinkChannel(host->channel(QStringLiteral("deep_link_listener")));
    if (!host->runApp(QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Shell/TellwickSoftphone.qml")),
                      {{QStringLiteral("state"), QVariant::fromValue(runtime->state())}}))
        return false;
    // The media engine starts after the view's first frame.
    QWindow *view = nullptr;
    for (QWindow *window : QGuiApplication::topLevelWindows())
        if (!view && window->inherits("QQuickWindow"))
            view = window;
    runtime->startMediaAfterFirstFrame(view);
    return true;
}
