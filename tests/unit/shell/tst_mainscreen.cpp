// The main screen: which layout and screen a window shows, what start-up and
// shut-down leave behind, and the reactions to the application's lifecycle and
// the desktop's appearance.

#include "fakecall.h"
#include "mainscreen.h"

#include "chat/chatstate.h"
#include "core/scheduler.h"
#include "call/callsession.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "media/signallingonlymedia.h"
#include "rooms/roomstatus.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/qmlmodules.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"
#include "ui/look.h"
#include "shell/navigation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellwick;
using namespace std::chrono_literals;

namespace {

// Signalling-only media that lists a microphone and two sound outputs, or
// fails to list anything.
class ListingMedia final : public MediaBackend
{
public:
    // fails chooses which answer enumerateDevices gives. Every other call goes to the wrapped
    // signalling-only backend.
    explicit ListingMedia(bool fails) : m_fails(fails) {}
    QCoro::Task<StreamResult> getUserMedia(MediaConstraints constraints) override
    {
        return m_inner.getUserMedia(std::move(constraints));
    }
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &options) override
    {
        return m_inner.createPeerConnection(options);
    }
    QCoro::Task<QString> setMicrophoneMute(bool muted) override { return m_inner.setMicrophoneMute(muted); }
    // The device list holds a microphone, a webcam and two outputs, Speakers then Headset. The
    // expected log line names only the microphone and the outputs in that order, so the webcam is
    // left out. On failure the error text follows "Could not list audio devices: ".
    QCoro::Task<DeviceListResult> enumerateDevices() override
    {
        if (m_fails)
            co_return DeviceListResult{false, {}, QStringLiteral("no sound server")};
        co_return DeviceListResult{true,
                                   {{QStringLiteral("a"), QStringLiteral("audioinput"), QStringLiteral("Headset mic")},
                                    {QStringLiteral("c"), QStringLiteral("videoinput"), QStringLiteral("Webcam")},
                                    {QStringLiteral("b"), QStringLiteral("audiooutput"), QStringLiteral("Speakers")},
                                    {QStringLiteral("d"), QStringLiteral("audiooutput"), QStringLiteral("Headset")}},
                                   {}};
    }

private:
    SignallingOnlyMedia m_inner;
    bool m_fails;
};

struct Fixture : testing::MainScreen {
    // Each fixture has a store of its own unless it is handed one to start from.
    explicit Fixture(const QString &storePath = {}) : testing::MainScreen({nullptr, QStringLiteral("voice.example.com"), storePath})
    {
        // Without this import path the Tellwick QML modules under qrc:/qt/qml would not resolve.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    // The page is released before the state because the page holds the state as its "state"
    // property. Removing the page runs the shut-down, which still uses the state.
    ~Fixture()
    {
        page.reset();
        state.reset();
    }

    // Builds the main screen in a window-less scene of the given size.
    QQuickItem *show(qreal width, qreal height)
    {
        // A component that fails to load stops the whole run at once and prints the QML error.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Shell/DialerPage.qml")));
        if (!component.isReady())
            qFatal("%s", qPrintable(component.errorString()));
        // The state is given as an initial property, so bindings see it from the moment of
        // creation.
        QObject *obj = component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(state.get())}});
        if (!obj)
            qWarning() << component.errors();
        page.reset(qobject_cast<QQuickItem *>(obj));
        // There is no window, so the layouts react to the item's own size.
        page->setSize({width, height});
        return page.get();
    }

    void fillAccount(const QString &uri, const QString &user, const QString &password)
    {
        state->line()->uri()->setText(uri);
        state->line()->user()->setText(user);
        state->line()->password()->setText(password);
        state->line()->connectLine();
    }

    // The item of the narrow column or the wide layout that is showing.
    QString shown() const
    {
        // Screens a loader let go of wait for the event loop to delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Visible screens are collected in the order callScreen, signInScreen, tabShell and joined
        // with '+'. Two visible screens therefore give a string such as "callScreen+tabShell",
        // which matches no expected value.
        QStringList shown;
        // The wide layout holds its own sign-in and call screens.
        for (auto *desktop : page->findChildren<QQuickItem *>(QStringLiteral("desktopLayout")))
            if (desktop->isVisible())
                return QStringLiteral("desktopLayout");
        for (const char *name : {"callScreen", "signInScreen", "tabShell"}) {
            for (auto *item : page->findChildren<QQuickItem *>(QLatin1String(name))) {
                if (item->isVisible())
                    shown << QLatin1String(name);
            }
        }
        return shown.join(QLatin1Char('+'));
    }

    // The engine is declared before the page, so even without the destructor's resets the page
    // would be destroyed first.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> page;
};

} // namespace

class TestMainScreen : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // A store that goes away with writes in flight resumes their tasks from
    // the event loop; let it, so nothing is left suspended.
    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void initTestCase()
    {
        // The QML types are registered once, before any fixture loads DesktopPanes' page.
        registerQmlModules();
        QVERIFY(m_dir.isValid());
    }

    void layoutByWindowSize_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<qreal>("columnX");
        QTest::addColumn<qreal>("columnWidth");

        // The wide layout needs at least 900 wide and 520 high; one unit less in either direction
        // is narrow. The narrow column is 440 wide and centred: (1000 - 440) / 2 = 280, and (899 -
        // 440) / 2 = 229.5, which rounds to 230.
        QTest::newRow("900 x 520") << QSizeF(900, 520) << true << 0.0 << 0.0;
        QTest::newRow("1280 x 720") << QSizeF(1280, 720) << true << 0.0 << 0.0;
        QTest::newRow("899 x 520") << QSizeF(899, 520) << false << 230.0 << 440.0; // anchors keep whole units
        QTest::newRow("900 x 519") << QSizeF(900, 519) << false << 230.0 << 440.0;
        QTest::newRow("1000 x 500") << QSizeF(1000, 500) << false << 280.0 << 440.0;
        // A window narrower than 440 gives the column the whole width at x 0.
        QTest::newRow("narrower than the column") << QSizeF(360, 800) << false << 0.0 << 360.0;
    }

    void layoutByWindowSize()
    {
        QFETCH(QSizeF, size);
        QFETCH(bool, desktop);
        QFETCH(qreal, columnX);
        QFETCH(qreal, columnWidth);
        Fixture f;
        QQuickItem *page = f.show(size.width(), size.height());
        QVERIFY(page);
        auto *column = page->findChild<QQuickItem *>(QStringLiteral("narrowColumn"));
        QVERIFY(column);
        QCOMPARE(f.shown() == QLatin1String("desktopLayout"), desktop);
        QCOMPARE(column->isVisible(), !desktop);
        // The column is hidden in the wide layout, so its geometry is checked only in the narrow
        // one.
        if (!desktop) {
            QCOMPARE(column->x(), columnX);
            QCOMPARE(column->width(), columnWidth);
        }
    }

    void screenChoice_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("registered");
        QTest::addColumn<int>("callState"); // -1: no call
        QTest::addColumn<QString>("expected");

        const int none = -1;
        // A complete account needs a non-blank SIP address and user, and a non-empty password; a
        // password of spaces counts. Being registered alone also shows the shell. A call in
        // progress or confirmed shows the call screen. An ended or failed call falls back to the
        // account rules.
        QTest::newRow("no account") << "" << "" << "" << false << none << "signInScreen";
        QTest::newRow("defaults without password") << "sip:1001@voice.example.com" << "1001" << "" << false << none << "signInScreen";
        QTest::newRow("complete account") << "sip:1001@x" << "1001" << "pw" << false << none << "tabShell";
        QTest::newRow("blank SIP address") << "   " << "1001" << "pw" << false << none << "signInScreen";
        QTest::newRow("blank user") << "sip:1001@x" << " " << "pw" << false << none << "signInScreen";
        QTest::newRow("password of blanks counts") << "sip:1001@x" << "1001" << " " << false << none << "tabShell";
        QTest::newRow("registered without account") << "" << "" << "" << true << none << "tabShell";
        QTest::newRow("call up") << "" << "" << "" << false << int(CallState::Progress) << "callScreen";
        QTest::newRow("call confirmed") << "sip:1001@x" << "1001" << "pw" << true << int(CallState::Confirmed) << "callScreen";
        QTest::newRow("ended call") << "sip:1001@x" << "1001" << "pw" << false << int(CallState::Ended) << "tabShell";
        QTest::newRow("failed call") << "" << "" << "" << false << int(CallState::Failed) << "signInScreen";
    }

    void screenChoice()
    {
        QFETCH(QString, uri);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, registered);
        QFETCH(int, callState);
        QFETCH(QString, expected);

        Fixture f;
        f.show(400, 700);
        f.fillAccount(uri, user, password);
        f.state->line()->setRegistered(registered);
        testing::FakeCall call;
        if (callState >= 0)
            f.state->call()->setCall(&call, CallState(callState));
        QCOMPARE(f.shown(), expected);
        // The narrow screen and the wide layout read the same state.
        f.page->setSize({1200, 800});
        QCOMPARE(f.shown(), QStringLiteral("desktopLayout"));
        f.page->setSize({400, 700});
        QCOMPARE(f.shown(), expected);
    }

    // Once a call is answered the log names the sound devices, right after
    // "Call answered".
    void callAnsweredLogsTheSoundDevices_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("line");
        QTest::newRow("listed") << false << "Microphones: Headset mic | sound outputs: Speakers, Headset";
        QTest::newRow("cannot list") << true << "Could not list audio devices: no sound server";
    }
    void callAnsweredLogsTheSoundDevices()
    {
        QFETCH(bool, fails);
        QFETCH(QString, line);
        testing::MainScreenOptions options;
        options.media = std::make_unique<ListingMedia>(fails);
        testing::MainScreen f(std::move(options));
        testing::FakeCall call;
        // A local call initiation followed by a remote confirmation answers the call.
        f.state->call()->handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
        f.state->call()->handleCallEvent(&call, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        const auto logged = [&f] {
            QStringList lines;
            for (const QString &l : f.state->log()->lines())
                lines << l.mid(10); // after "HH:mm:ss  "
            return lines;
        };
        // Devices are listed by a coroutine, so the third line arrives later and the comparison
        // retries until it does.
        QTRY_COMPARE(logged(), (QStringList{"CALL 5/5 call object created (outgoing)", "Call answered", line}));
    }

    void startUpShowsDefaultsAndLogsReady()
    {
        Fixture f;
        f.show(400, 700);
        QVERIFY(f.state->mounted());
        QCOMPARE(f.shown(), QStringLiteral("signInScreen"));
        QCOMPARE(f.state->line()->status(), QStringLiteral("Not connected"));
        QCOMPARE(f.state->line()->server()->text(), QStringLiteral("wss://voice.example.com/sipws"));
        QCOMPARE(f.state->log()->lines().last(),
                 QStringLiteral("10:00:00  Softphone ready. Enter your account details to connect."));
        QVERIFY(f.state->rooms()->timerActive());
        // Pending start-up timers do nothing harmful as time passes.
        f.clock->advance(30s);
        QCOMPARE(f.state->log()->lines().size(), 1);
    }

    void storedAccountShowsTheShellAtOnce()
    {
        const QString path = m_dir.filePath(QStringLiteral("account.json"));
        {
            KeyValueStore seed(path);
            // The account is written and the store closed before the fixture opens the same file.
            QVERIFY(QCoro::waitFor(seed.setString(
                QStringLiteral("tellwick.softphone.account"),
                QStringLiteral("{\"server\":\"wss://h/sipws\",\"uri\":\"sip:7@h\",\"user\":\"7\",\"password\":\"pw\"}"))));
        }
        Fixture f(path);
        f.show(400, 700);
        // The stored account loads asynchronously. Once it has, the shell shows even though the
        // line is not registered.
        QTRY_COMPARE(f.state->line()->user()->text(), QStringLiteral("7"));
        QCOMPARE(f.shown(), QStringLiteral("tabShell"));
        QVERIFY(!f.state->line()->registered());
    }

    void lifecycle()
    {
        Fixture f;
        f.show(400, 700);
        ChatController &chat = f.state->chat()->chat();

        // Resuming makes chat foreground, but chat runs only once the line is registered. Pausing
        // stops it and drops the foreground, and resuming restarts it.
        f.state->resumed();
        QVERIFY(!chat.isRunning()); // not registered
        QVERIFY(chat.isForeground());

        f.state->line()->setRegistered(true);
        f.state->resumed();
        QVERIFY(chat.isRunning());

        f.state->paused();
        QVERIFY(!chat.isRunning());
        QVERIFY(!chat.isForeground());

        f.state->resumed();
        QVERIFY(chat.isRunning());
    }

    void systemAppearance()
    {
        Fixture f;
        f.show(400, 700);
        // The appearance starts light, so the first switch to dark is a real change and emits
        // exactly one changed signal.
        f.appearance.setDark(false);
        QSignalSpy repaint(f.state->look(), &Look::changed);

        QCOMPARE(f.state->look()->themeMode(), QStringLiteral("system"));
        f.appearance.setDark(true);
        QCOMPARE(repaint.size(), 1);
        QCOMPARE(f.state->look()->bg(), QColor::fromRgba(0xFF10151C));
        QCOMPARE(f.page->property("color").value<QColor>(), QColor::fromRgba(0xFF10151C));
        f.appearance.setDark(false);
        QCOMPARE(f.page->property("color").value<QColor>(), QColor::fromRgba(0xFFF2EEE4));

        // With the theme mode set to light or to dark, changes in the desktop appearance emit no
        // repaint.
        for (const QString &mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            f.state->look()->setThemeMode(mode);
            repaint.clear();
            f.appearance.setDark(!f.appearance.isDark());
            QCOMPARE(repaint.size(), 0);
        }
    }

    void shutDownReleasesEverything()
    {
        Fixture f;
        f.show(400, 700);
        ChatController &chat = f.state->chat()->chat();
        f.page.reset(); // removing the screen runs the shut-down
        QVERIFY(!f.state->mounted());
        QVERIFY(chat.isDisposed());
        QVERIFY(!f.state->rooms()->timerActive());

        // After shut-down, setting the password leaves its text empty.
        f.state->line()->password()->setText(QStringLiteral("late"));
        QCOMPARE(f.state->line()->password()->text(), QString());
        // Late notices find nothing to do.
        f.state->resumed();
        QVERIFY(!chat.isRunning());
        const int lines = f.state->log()->lines().size();
        f.clock->advance(1min);
        // A media log event after shut-down adds no line.
        f.media.emitNativeLog({NativeLogEvent::Info, QStringLiteral("audio device gone")});
        QCOMPARE(f.state->log()->lines().size(), lines);
    }

    // The log view under the sign-in form stays at most 170 high and keeps
    // the newest line in sight as lines arrive.
    void logViewKeepsToTheBottom()
    {
        Fixture f;
        f.show(400, 900);
        auto *box = f.page->findChild<QQuickItem *>(QStringLiteral("logBox"));
        QVERIFY(box);
        auto *text = box->findChild<QQuickItem *>(QStringLiteral("logText"));
        QCOMPARE(text->property("text").toString(), f.state->log()->text());
        const qreal shortHeight = box->height();
        QVERIFY(shortHeight < 170);

        // Forty lines exceed what 170 units can show, so the box is capped and its content
        // scrolls.
        for (int i = 0; i < 40; ++i)
            f.state->log()->write(QStringLiteral("line %1").arg(i));
        QCOMPARE(box->height(), 170.0);
        // The flickable is the text's grandparent. Being at the bottom means contentY equals
        // contentHeight minus the flickable's height.
        auto *flick = text->parentItem()->parentItem();
        const qreal bottom = flick->property("contentHeight").toReal() - flick->height();
        QVERIFY(bottom > 0);
        QCOMPARE(flick->property("contentY").toReal(), bottom);
        QVERIFY(text->property("text").toString().endsWith(QStringLiteral("line 39")));
    }

    void mediaAudioDiagnosticsReachTheLog()
    {
        Fixture f;
        f.show(400, 700);
        f.media.emitNativeLog({NativeLogEvent::Info, QStringLiteral("  WASAPI capture started  ")});
        f.media.emitNativeLog({NativeLogEvent::Debug, QStringLiteral("audio debug detail")});
        f.media.emitNativeLog({NativeLogEvent::Warning, QStringLiteral("VP8 keyframe")});
        // The Info text is trimmed and prefixed with "WEBRTC". It is still the last line, so
        // neither the Debug nor the Warning event added a line after it.
        QCOMPARE(f.state->log()->lines().last(), QStringLiteral("10:00:00  WEBRTC WASAPI capture started"));
    }
};

QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
