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
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/navigation.h"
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
#include <functional>
#include <cstdio>

using namespace tellwick;

namespace {

// Summary of one measurement in milliseconds; a default Figures (zero frames, zero times) is what
// callers get when nothing could be measured.
struct Figures {
    int frames = 0;
    double median = 0, p95 = 0, max = 0;
};

// Times each frame from beforeSynchronizing to afterRendering while the visible item named keyName
// is clicked, then sorts the samples into count, median, 95th percentile and maximum.
Figures measure(QQuickView &view, const QString &keyName, int seconds)
{
    std::vector<double> times;
    QElapsedTimer frame;
    // A direct connection runs the slot at the moment of emission, so the timestamps are not
    // delayed by the event queue.
    QObject::connect(&view, &QQuickWindow::beforeSynchronizing, &view, [&] { frame.start(); }, Qt::DirectConnection);
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] {
        // Skips an afterRendering that comes before any beforeSynchronizing has started the timer.
        if (frame.isValid())
            times.push_back(frame.nsecsElapsed() / 1e6);
    }, Qt::DirectConnection);

    // Items a Repeater made are found through the visual tree.
    QQuickItem *key = nullptr;
    // Breadth-first walk: the list grows while it is read, which is why it uses an index loop and
    // not a range-for.
    QList<QQuickItem *> all{view.contentItem()};
    for (qsizetype i = 0; i < all.size(); ++i) {
        all += all[i]->childItems();
        // Keeps scanning after a match, so the last visible item with that name is the one used.
        if (all[i]->isVisible() && all[i]->objectName() == keyName)
            key = all[i];
    }
    // Without the key there is nothing to press; the caller then prints zero frames.
    if (!key) {
        std::fprintf(stderr, "no visible %s\n", qPrintable(keyName));
        return {};
    }
    // The key's centre in scene coordinates; a 100 x 80 key maps local (50, 40) into the window.
    const QPoint at = key->mapToScene(QPointF(key->width() / 2, key->height() / 2)).toPoint();
    bool down = false;
    QTimer presser;
    // Toggling every 75 ms gives a press at 0 ms, a release at 75 ms and the next press at 150 ms.
    presser.setInterval(75);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (down)
            QTest::mouseRelease(&view, Qt::LeftButton, {}, at);
        else
            QTest::mousePress(&view, Qt::LeftButton, {}, at);
        down = !down;
    });
    // Drops frames recorded before the presses start, so only frames during the animation count.
    times.clear();
    presser.start();
    QElapsedTimer run;
    run.start();
    // Event processing is capped at 5 ms per call so the elapsed time is checked often.
    while (run.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    presser.stop();
    // The slots capture locals by reference, so they must be disconnected before this function
    // returns.
    QObject::disconnect(&view, &QQuickWindow::beforeSynchronizing, &view, nullptr);
    QObject::disconnect(&view, &QQuickWindow::afterRendering, &view, nullptr);

    Figures f;
    f.frames = int(times.size());
    if (times.empty())
        return f;
    std::sort(times.begin(), times.end());
    // Upper middle for an even count: 8 samples give index 4, 7 give index 3.
    f.median = times[times.size() / 2];
    // 100 samples give index 95; 20 give index 19, the maximum, and the min keeps the index inside
    // the vector.
    f.p95 = times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
    f.max = times.back();
    return f;
}

// From a change of the screen (a tab switch, a resize) to the end of the
// frame that shows it: what a user waits for. Alternates the change `runs`
// times.
Figures measureChange(QQuickView &view, const std::function<void(int)> &change, int runs)
{
    // Each run returns about 2000 ms if no frame is rendered in time; the function expects runs of
    // at least 1 because it indexes the sorted times without an empty check.
    std::vector<double> times;
    bool rendered = false;
    QObject::connect(&view, &QQuickWindow::afterRendering, &view, [&] { rendered = true; }, Qt::DirectConnection);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer took;
        took.start();
        rendered = false;
        change(i);
        // Asks for a frame even if the change itself schedules none, so every run ends in a
        // rendered frame.
        view.update();
        while (!rendered && took.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        times.push_back(took.nsecsElapsed() / 1e6);
        // A short pause between runs keeps one run's frames out of the next.
        QTest::qWait(20);
    }
    QObject::disconnect(&view, &QQuickWindow::afterRendering, &view, nullptr);
    Figures f;
    f.frames = int(times.size());
    std::sort(times.begin(), times.end());
    f.median = times[times.size() / 2];
    f.p95 = times[std::min(times.size() - 1, size_t(times.size() * 0.95))];
    f.max = times.back();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    // Both settings must come before QGuiApplication and any window exist, or they do not apply.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QGuiApplication app(argc, argv);
    int seconds = 3;
    const QStringList args = app.arguments();
    // A missing value leaves 3 seconds; a value below 1 or one that is not a number becomes 1.
    if (const qsizetype i = args.indexOf(QStringLiteral("--seconds")); i >= 0 && i + 1 < args.size())
        seconds = std::max(1, args.at(i + 1).toInt());

    // Fonts are looked up relative to the executable's directory; if none are found, Qt falls back
    // to another font.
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
    // The services are pointers to these locals, which must outlive state.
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
        // Initial properties are set before the source, so the root object has state from its
        // creation.
        view.setColor(state.look()->bg());
        view.setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state)}});
        view.setSource(QUrl(QString::fromLatin1(screen.qml)));
        // A QML load error ends the benchmark with exit code 1.
        if (!view.errors().isEmpty()) {
            for (const auto &e : view.errors())
                std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
            return 1;
        }
        // Puts a confirmed fake call on the state and opens the call screen's keypad, so the key5
        // found is the in-call one.
        if (screen.call) {
            state.call()->setCall(&callObject, CallState::Confirmed);
            auto *call = view.rootObject()->findChild<CallViewState *>(QStringLiteral("callViewState"));
            call->trigger(QStringLiteral("keypad"));
        }
        view.resize(screen.size);
        view.show();
        QTest::qWaitForWindowExposed(&view);
        // Lets the first frames after exposure pass before timing starts.
        QTest::qWait(200);
        const Figures f = measure(view, QStringLiteral("key5"), seconds);
        std::printf("%-28s %7d %10.2f %10.2f %10.2f\n", screen.name, f.frames, f.median, f.p95, f.max);
    }
    std::printf("target: well under 16.7 ms (one 60 Hz frame)\n");

    // The whole main screen in the wide layout: from a change to its frame.
    state.call()->setCall(nullptr, CallState::None);
    state.line()->setRegistered(true);
    QQuickView page;
    page.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    page.setResizeMode(QQuickView::SizeRootObjectToView);
    page.setColor(state.look()->bg());
    page.setInitialProperties({{QStringLiteral("state"), QVariant::fromValue(&state)}});
    page.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Shell/DialerPage.qml")));
    page.resize(1280, 720);
    page.show();
    QTest::qWaitForWindowExposed(&page);
    QTest::qWait(300);
    // At least 20 runs; 3 seconds gives 30.
    const int runs = std::max(20, seconds * 10);
    std::printf("\n%-28s %7s %10s %10s %10s\n", "change to its frame", "runs", "median ms", "p95 ms", "max ms");
    const Figures tabs = measureChange(page, [&state](int i) {
        // Odd runs pick Contacts and even runs pick Keypad, so each run is a real tab switch.
        state.navigation()->selectTab(i % 2 ? Navigation::Contacts : Navigation::Keypad);
    }, runs);
    std::printf("%-28s %7d %10.2f %10.2f %10.2f\n", "tab switch, wide 1280x720", tabs.frames, tabs.median, tabs.p95, tabs.max);
    // Alternating between 899 and 900 pixels crosses the 900-pixel width on every run.
    const Figures resize = measureChange(page, [&page](int i) { page.resize(i % 2 ? 899 : 900, 720); }, runs);
    std::printf("%-28s %7d %10.2f %10.2f %10.2f\n", "resize across 900 wide", resize.frames, resize.median, resize.p95,
                resize.max);
    return 0;
}
