// A stand-in for data/app.so in the host's tests: it reports what the host
// gave it on standard output, one fact a line, and shows a small scene.
//
//   argc N                 number of entry-point arguments
//   arg ENCODED            each argument, percent-encoded UTF-8
//   assets PATH            AppHost::assetsPath()
//   channels N             how many of the host's plug-in channels it finds
//   graphics api NAME      the view's scene graph backend, at its first frame on screen
//   root destroyed channels=N          from the root item's destructor
//   engine child destroyed channels=N  from an object parented to the QML engine
//
// TESTAPP_MODE in the environment changes what the entry point does:
//   fail     returns false without calling runApp
//   badqml   calls runApp with a document that does not exist
//   close    closes its window with QWindow::close() once the first frame
//            is on screen, so a run without a window manager ends by itself

#include <engine/apphost.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <cstdio>
#include <memory>

namespace {

kestrel::AppHost *theHost = nullptr;

const char *const channelNames[] = {
    "deep_link_listener", "audio_player", "connectivity_monitor", "file_picker",
    "firebase_core",      "media_engine", "room_client",          "url_opener",
};

int liveChannels()
{
    int count = 0;
    for (const char *name : channelNames)
        count += theHost->channel(QString::fromLatin1(name)) ? 1 : 0;
    return count;
}

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QByteArray graphicsApiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "opengl";
    case QSGRendererInterface::Vulkan:
        return "vulkan";
    default:
        return QByteArray::number(int(api));
    }
}

class TestRoot : public QQuickItem
{
    Q_OBJECT

public:
    ~TestRoot() override { say("root destroyed channels=" + QByteArray::number(liveChannels())); }
};

class EngineChild : public QObject
{
public:
    using QObject::QObject;
    ~EngineChild() override { say("engine child destroyed channels=" + QByteArray::number(liveChannels())); }
};

} // namespace

extern "C" Q_DECL_EXPORT bool kestrel_app_main(kestrel::AppHost *host)
{
    theHost = host;
    const QStringList arguments = host->arguments();
    say("argc " + QByteArray::number(arguments.size()));
    for (const QString &argument : arguments)
        say("arg " + QUrl::toPercentEncoding(argument));
    say("assets " + host->assetsPath().toUtf8());
    say("channels " + QByteArray::number(liveChannels()));

    const QByteArray mode = qgetenv("TESTAPP_MODE");
    if (mode == "fail")
        return false;
    if (mode == "badqml")
        return host->runApp(QUrl(QStringLiteral("qrc:/qt/qml/TestApp/Missing.qml")), {});

    new EngineChild(host->qmlEngine());
    qmlRegisterType<TestRoot>("TestApp", 1, 0, "TestRoot");
    if (!host->runApp(QUrl(QStringLiteral("qrc:/qt/qml/TestApp/Main.qml")),
                           {{QStringLiteral("greeting"), QStringLiteral("hello")}}))
        return false;

    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *view = qobject_cast<QQuickWindow *>(window);
        if (!view)
            continue;
        auto reported = std::make_shared<bool>(false);
        QObject::connect(view, &QQuickWindow::frameSwapped, view, [view, reported, mode] {
            if (!view->isExposed() || *reported)
                return;
            *reported = true;
            say("graphics api " + graphicsApiName(view->rendererInterface()->graphicsApi()));
            if (mode == "close")
                QMetaObject::invokeMethod(view, &QWindow::close, Qt::QueuedConnection);
        });
    }
    return true;
}

#include "testapp.moc"
