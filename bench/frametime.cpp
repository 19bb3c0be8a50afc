// Frame times of the keypad and the call screen on Qt Quick's software
// renderer while a key animates: a key is pressed and released every 150 ms
// (each press shows its pressed look for at least 90 ms, and fill, border,
// shadow and position change over 70 ms), and every frame's synchronisation
// and rendering is timed. Prints the count, median, 95th percentile and
// maximum per screen; the target is well under a 60 Hz frame (16.7 ms).
//
//   build/bench/tellwick_frametime [--seconds N]

#include "core/scheduler.h"
#include "call/callsession.h"
#include "media/mediaengine.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/qmlmodules.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"
#include "call/callviewstate.h"
#include "fakecall.h"
#include "ui/look.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tellwick;

namespace {

struct Figures {
    int frames = 0;
    double median = 0, p95 = 0, max = 0;
};

Figures measure(QQuickView &view, const QString &keyName, int seconds)
{
    std::vector<double> times;
    QElapsedTimer frame;
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { frame.start(); }, Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] {
        if (frame.isValid())
            times.push_back(frame.nsecsElapsed() / 1e6);
    }, Qt::DirectConnection);

    // Items a Repeater made are found through the visual tree.
    QQuickItem *key = nullptr;
    QList<QQuickItem *> all{view.contentItem()};
    for (qsizetype i = 0; i < all.size(); ++i) {
        all += all[i]->childItems();
        if (all[i]->isVisible() && all[i]->objectName() == keyName)
            key = all[i];
    }
    if (!key) {
        std::fprintf(stderr, "no visible %s\n", qPrintable(keyName));
        return {};
    }
    const QPoint at = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
    bool down = false;
    QTimer presser;
    presser.setInterval(75);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (down)
            QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
        else
            QTest::mousePress(&view, Qt::LeftButton, {}, at);
        down = !down;
    });
    times.clear();
    presser.start();
    QElapsedTimer run;
    run.start();
    while (run.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    presser.stop();
    QObject::disconnect(&view, &QQuickWindow::beforeSynchronizing, &view, nullptr);
    QObject::disconnect(&view, &QQuickWindow::afterRendering, &view, nullptr);

    Figures f;
    f.frames = int(times.size());
    if (times.empty())
        return f;
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.p95 = times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
    f.max = times.back();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    int seconds = 3;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--seconds")); i >= 0 && i + 1 < args.size())
        seconds = std::max(1, args.at(i + 1).toInt());

    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../data/kestrel_assets/fonts"));
    for (const QString &file : fonts.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(file));
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
    registerQmlModules();

    QTemporaryDir dir;
    Scheduler clock;
    KeyValueStore store(dir.filePath(QStringLiteral("store.json")));
    CredentialStore credentials;
    MediaEngine media;
    SystemAppearance appearance;
    DialerPageState state(AppServices{&clock, &store, &credentials, &media, &appearance}, QStringLiteral("voice.example.com"));
    state.log()->setEchoEnabled(false);

    std::printf("frame time on the software renderer while a key animates (%d s per screen)\n", seconds);
    std::printf("%-28s %7s %10s %10s %10s\n", "screen", "frames", "median ms", "p95 ms", "max ms");
    const struct {
        const char *name;
        const char *qml;
        QSize size;
        bool call;
    } screens[] = {
        {"keypad 440x700", "qrc:/qt/qml/Tellwick/Keypad/KeypadTab.qml", {440, 700}, false},
        {"call, in-call keypad 440x760", "qrc:/qt/qml/Tellwick/Call/CallScreen.qml", {440, 760}, true},
    };
    testing::FakeCall callObject;
    for (const auto &screen : screens) {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.setColor(state.look()->bg());
        view.setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state)}});
        view.setSource(QUrl(QString::fromLatin1(screen.qml)));
        if (!view.errors().isEmpty()) {
            for (const auto &e : view.errors())
                std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            return 1;
        }
        if (screen.call) {
            state.call()->setCall(&callObject, CallState::Confirmed);
            auto *call = view.rootObject()->findChild<CallViewState *>(QStringLiteral("callViewState"));
            call->trigger(QStringLiteral("keypad"));
        }
        view.resize(screen.size);
        view.show();
        QTest::qWaitForWindowExposed(&view);
        QTest::qWait(200);
        const Figures f = measure(view, QStringLiteral("key5"), seconds);
        std::printf("%-28s %7d %10.2f %10.2f %10.2f\n", screen.name, f.frames, f.median, f.p95, f.max);
    }
    std::printf("target: well under 16.7 ms (one 60 Hz frame)\n");
    return 0;
}
