// The line status read at start and the answer mode, against the reference
// line service: what a status reply shows, what a mode change sends, the
// ring-time slider, and the messages of a refused change.

#include "../service/signedin.h"
#include "mainscreen.h"
#include "settingsrig.h"
#include "statefixture.h"

#include "line/lineconnection.h"
#include "settings/appinfo.h"
#include "shell/navigation.h"
#include "ui/textfield.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// The message a line without an AI agent shows in place of its transfer settings. statusReply also
// uses it to decide whether noAgent() must be true and whether an upgrade note must appear.
const QString NoAgentText =
    QStringLiteral("This line has no AI agent, so there is no forward number or staff list to set.");

// The lines the status cases sign in with, beside the standard 1001.
SeedJson statusLines()
{
    // Each extra line changes a few status fields: ring_seconds given as text (2001), a null
    // mobile (2002), an empty public number (2003), no agent (2004, 2005), and null mode and
    // number (2006).
    return SeedJson::array({
        seedLine("2001", {{"ai_mode", "off"}, {"ring_seconds", "30"}}),
        seedLine("2002", {{"ai_mode", "full"}, {"ring_seconds", 35}, {"mobile", nullptr}}),
        seedLine("2003", {{"ai_mode", "noanswer"}, {"e164", ""}, {"mobile", "087 555 0103"}}),
        seedLine("2004", {{"ai_mode", "full"}, {"agent", false}}),
        seedLine("2005", {{"ai_mode", "off"}, {"agent", false}}),
        seedLine("2006", {{"ai_mode", nullptr}, {"e164", nullptr}}),
    });
}

// True once the transfer read has ended, whether it succeeded or failed. The tests use it to wait
// for that read, or to show that no read was ever started.
bool settled(SettingsRig &rig)
{
    return rig.transfer().transferLoaded() || rig.transfer().transferError();
}

} // namespace

// Each case starts its own reference service and rig from the one test CA, so no state carries
// from one case to the next.
class TestAnswerMode : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    // The CA is made once for all cases. If it cannot be made, no rig can start.
    void initTestCase() { QVERIFY(m_ca.make()); }

    void statusReply_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("aiMode");
        QTest::addColumn<int>("ringSeconds");
        QTest::addColumn<bool>("mobileShown");
        QTest::addColumn<QString>("mobileText");
        QTest::addColumn<bool>("agentSections");
        QTest::addColumn<bool>("transferRead");
        QTest::addColumn<QStringList>("modes");
        QTest::addColumn<QString>("transferError");

        // A line with an agent offers all three modes, in this order.
        const QStringList all{"off", "noanswer", "full"};
        QTest::newRow("agent line") << "1001"
                                    << "noanswer" << 20 << true << "087 555 0101" << true << true << all << "";
        // The seed gives ring_seconds as the text "30", but the line shows the default 20, so a
        // ring time in text form is not taken. With no mobile member, mobileKnown is false.
        QTest::newRow("ring time as text, no mobile member")
            << "2001"
            << "off" << 20 << false << "Not shared" << true << true << all << "";
        // A null mobile still counts as known, but it shows as "Not shared". A numeric ring time
        // of 35 is taken.
        QTest::newRow("mobile null") << "2002"
                                     << "full" << 35 << true << "Not shared" << true << true << all << "";
        // An empty public number hides the agent sections, and no transfer read is started, even
        // though the mode is noanswer.
        QTest::newRow("empty public number")
            << "2003"
            << "noanswer" << 20 << true << "087 555 0103" << false << false << all << "";
        // A null ai_mode shows as empty text.
        QTest::newRow("no public number") << "2006"
                                          << "" << 20 << false << "Not shared" << false << false << all << "";
        // Without an agent, noanswer is dropped from the modes. The transfer read still happens,
        // and it ends in the no-agent error.
        QTest::newRow("no agent") << "2004"
                                  << "full" << 20 << false << "Not shared" << true << true << QStringList{"off", "full"}
                                  << NoAgentText;
        QTest::newRow("no agent, rings only")
            << "2005"
            << "off" << 20 << false << "Not shared" << true << true << QStringList{"off"} << NoAgentText;
    }
    void statusReply()
    {
        QFETCH(QString, user);
        QFETCH(QString, aiMode);
        QFETCH(int, ringSeconds);
        QFETCH(bool, mobileShown);
        QFETCH(QString, mobileText);
        QFETCH(bool, agentSections);
        QFETCH(bool, transferRead);
        QFETCH(QStringList, modes);
        QFETCH(QString, transferError);

        // The rig signs in as the row's user. recordingSeed lets received() return the request
        // bodies the service got.
        SettingsRig rig(m_ca, recordingSeed(statusLines()), user);
        LineSettings &settings = *rig.settings;
        rig.wait(settings.loadAnswerMode());

        QVERIFY(settings.statusLoaded());
        QCOMPARE(rig.mode().aiModeText(), aiMode);
        QCOMPARE(settings.ringSeconds(), ringSeconds);
        QCOMPARE(settings.mobileKnown(), mobileShown);
        QCOMPARE(settings.myMobileText(), mobileText);
        QCOMPARE(settings.agentSectionsShown(), agentSections);
        if (transferRead) {
            QVERIFY(QTest::qWaitFor([&] { return settled(rig); }, 5000));
        } else {
            // Give a request that was wrongly started the time to arrive.
            QTest::qWait(300);
            // The transfer read is only ever started from the status reply. After the wait, a read
            // that was wrongly started would already count as settled.
            QVERIFY(!settled(rig));
        }
        // One transfer request when the status allows it, none otherwise: the status reply does
        // not trigger a second read.
        QCOMPARE(rig.received(QStringLiteral("/line/transfer")).size(), transferRead ? 1 : 0);
        QCOMPARE(settings.shownModes(), modes);
        QCOMPARE(rig.transfer().transferErrorText(), transferError);
        QCOMPARE(rig.transfer().noAgent(), transferError == NoAgentText);
        // The upgrade note appears exactly when the transfer settings end in an error.
        QCOMPARE(settings.upgradeNote().isEmpty(), transferError.isEmpty());
        if (!transferError.isEmpty())
            QCOMPARE(settings.upgradeNote(), QStringLiteral("Your phones ring. Upgrade your plan to add an AI agent."));
    }

    // Before the status is read, and when it cannot be: nothing chosen, the
    // agent sections shown, and no transfer settings asked for.
    void statusUnread_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("not signed in") << false;
        QTest::newRow("service refuses") << true;
    }
    void statusUnread()
    {
        QFETCH(bool, signedIn);
        SeedJson seed = recordingSeed();
        // The status request gets a 500 reply with an HTML body. This is a reply the settings
        // cannot read as a status.
        seed["scripted"] = SeedJson::array({{{"method", "POST"},
                                             {"path", "/line/status"},
                                             {"status", 500},
                                             {"content_type", "text/html"},
                                             {"body", "<html>"}}});
        SettingsRig rig(m_ca, seed);
        // With no password the line is signed out, so no status request is sent at all. This is
        // why the count below is 0 for that row.
        if (!signedIn)
            rig.password.clear();
        rig.wait(rig.settings->loadAnswerMode());

        QVERIFY(!rig.settings->statusLoaded());
        QVERIFY(rig.settings->agentSectionsShown());
        QVERIFY(!rig.settings->mobileKnown());
        // An unread status leaves the mode unchosen, and the footnote says so.
        QCOMPARE(rig.mode().footnote(), QStringLiteral("Not set. Calls are answered the way they always were."));
        QCOMPARE(rig.received(QStringLiteral("/line/status")).size(), signedIn ? 1 : 0);
        QVERIFY(rig.received(QStringLiteral("/line/transfer")).isEmpty());
    }

    // What a mode change sends, and what the line shows once it is taken.
    void modeChange_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("ring"); // 0: none given
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("ringAfter");

        // full never carries ring_seconds. off sends the current ring time of 20 even though none
        // was given.
        QTest::newRow("full sends no ring time") << "full" << 0 << QByteArray(R"({"ai_mode":"full"})") << 20;
        QTest::newRow("off sends the ring time")
            << "off" << 0 << QByteArray(R"({"ai_mode":"off","ring_seconds":20})") << 20;
        QTest::newRow("noanswer with a ring time")
            << "noanswer" << 40 << QByteArray(R"({"ai_mode":"noanswer","ring_seconds":40})") << 40;
        QTest::newRow("full ignores a given ring time") << "full" << 40 << QByteArray(R"({"ai_mode":"full"})") << 20;
    }
    void modeChange()
    {
        QFETCH(QString, mode);
        QFETCH(int, ring);
        QFETCH(QByteArray, sent);
        QFETCH(int, ringAfter);

        SettingsRig rig(m_ca, recordingSeed());
        rig.wait(rig.settings->loadAnswerMode());
        QSignalSpy changes(&rig.mode(), &AnswerMode::changed);
        // A ring of 0 in the table means no ring time is passed.
        rig.wait(rig.mode().setAnswerMode(mode, ring ? std::optional<int>(ring) : std::nullopt));

        const QList<SeedJson> bodies = rig.received(QStringLiteral("/line/mode"));
        QCOMPARE(bodies.size(), 1);
        SeedJson body = bodies.first();
        // The sign-in fields are dropped, so the check covers only the mode fields, compared as
        // dumped text.
        body.erase("username");
        body.erase("domain");
        QCOMPARE(QByteArray::fromStdString(body.dump()), sent);
        QCOMPARE(rig.mode().aiModeText(), mode);
        QCOMPARE(rig.mode().ringSeconds(), ringAfter);
        QVERIFY(!rig.mode().savingMode());
        QVERIFY(!rig.mode().modeError());
        QCOMPARE(rig.mode().footnote(), QStringLiteral("Saved. Takes up to a minute to take effect."));
        // The changed signal fires at least twice: once when saving starts and once when it is
        // saved.
        QVERIFY(changes.size() >= 2); // saving, then saved
    }

    // Sliding shows the value at once and sends nothing; the release sends
    // it once, with the current mode. A change in flight drops another.
    void ringSlider()
    {
        SettingsRig rig(m_ca, recordingSeed());
        AnswerMode &mode = rig.mode();
        rig.wait(rig.settings->loadAnswerMode());
        QCOMPARE(mode.ringSeconds(), 20);

        // Sliding rounds to whole seconds: 24.6 shows as 25. Nothing is sent yet.
        mode.slideRing(24.6);
        QCOMPARE(mode.ringSeconds(), 25);
        mode.slideRing(35);
        QCOMPARE(mode.ringSeconds(), 35);
        QVERIFY(rig.received(QStringLiteral("/line/mode")).isEmpty());

        // Releasing sends the value and marks a save in flight.
        mode.releaseRing(35);
        QVERIFY(mode.savingMode());
        // choose() is called while the save is in flight, so it is ignored, and only the slider's
        // change reaches the service.
        mode.choose(QStringLiteral("full")); // dropped: one change at a time
        QVERIFY(QTest::qWaitFor([&] { return !mode.savingMode(); }, 5000));

        const QList<SeedJson> bodies = rig.received(QStringLiteral("/line/mode"));
        QCOMPARE(bodies.size(), 1);
        // The change carries the mode read at load, noanswer, not the dropped full.
        QCOMPARE(bodies.first()["ai_mode"], "noanswer");
        QCOMPARE(bodies.first()["ring_seconds"], 35);
        QCOMPARE(mode.aiModeText(), QStringLiteral("noanswer"));
        QCOMPARE(mode.ringSeconds(), 35);
    }

    // A refused change keeps the mode that was marked and says why, never
    // with a code.
    void refusedChange_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("ring");
        QTest::addColumn<QString>("failure"); // "", "signed out", "unreachable"
        QTest::addColumn<QString>("error");

        // An unknown mode is refused with a code. The user sees a general sentence, not the code.
        QTest::newRow("code") << "nonsense" << 0 << ""
                              << "The server refused that change. Nothing changed.";
        // A ring time of 7 is refused with a sentence. That sentence is shown, followed by
        // "Nothing changed.".
        QTest::newRow("sentence") << "off" << 7 << ""
                                  << "The ring time must be 5 to 45 seconds, in steps of 5. Nothing changed.";
        // A signed-out change gets the same general message as a code refusal.
        QTest::newRow("not signed in") << "full" << 0 << "signed out"
                                       << "The server refused that change. Nothing changed.";
        QTest::newRow("unreachable") << "full" << 0 << "unreachable"
                                     << "Could not reach the server. Nothing changed.";
    }
    void refusedChange()
    {
        QFETCH(QString, mode);
        QFETCH(int, ring);
        QFETCH(QString, failure);
        QFETCH(QString, error);

        SettingsRig rig(m_ca, recordingSeed());
        rig.wait(rig.settings->loadAnswerMode());
        if (failure == u"signed out")
            rig.password.clear();
        // Stopping the service makes the request fail to connect, which gives the "Could not
        // reach" message.
        if (failure == u"unreachable")
            rig.service.stop();
        rig.wait(rig.mode().setAnswerMode(mode, ring ? std::optional<int>(ring) : std::nullopt));

        QCOMPARE(rig.mode().modeErrorText(), error);
        QCOMPARE(rig.mode().footnote(), error);
        // The mode and ring time read at load, noanswer and 20, stay as they were.
        QCOMPARE(rig.mode().aiModeText(), QStringLiteral("noanswer"));
        QCOMPARE(rig.mode().ringSeconds(), 20);
        QVERIFY(!rig.mode().savingMode());

        // The next change clears the message.
        if (failure.isEmpty()) {
            rig.wait(rig.mode().setAnswerMode(QStringLiteral("full")));
            QVERIFY(!rig.mode().modeError());
        }
    }

    // The main screen reads the status once, 600 ms after it starts.
    void statusAtStart()
    {
        RefService service(m_ca, recordingSeed());
        QVERIFY(service.start());
        // A manual clock set to 09:00 makes the 600 ms start delay depend only on advance().
        MainScreen screen({MainScreen::manualClock(QTime(9, 0)), service.host()});
        signInToService(*screen.state, m_ca);
        screen.state->startUp();
        LineSettings &settings = *screen.state->lineSettings();

        screen.clock->advance(std::chrono::milliseconds(599));
        // At 599 ms, a real wait gives any early request time to reach the service log.
        QTest::qWait(300);
        QVERIFY(!service.log().contains(QStringLiteral("/line/status")));
        // The last millisecond reaches 600 ms and starts the status read.
        screen.clock->advance(std::chrono::milliseconds(1));
        QVERIFY(QTest::qWaitFor([&] { return settings.statusLoaded(); }, 5000));
        QCOMPARE(settings.answerMode()->aiModeText(), QStringLiteral("noanswer"));
        QVERIFY(QTest::qWaitFor([&] { return settings.transfer()->transferLoaded(); }, 5000));
        // The business name is checked only after the transfer settings have loaded.
        QCOMPARE(settings.businessName(), QStringLiteral("Harbour Dental"));

        // Five more minutes bring no second status request, so the status is read once and not
        // polled.
        screen.clock->advance(std::chrono::minutes(5));
        QTest::qWait(100);
        QCOMPARE(service.log().count(QStringLiteral("/line/status")), 1);
        screen.state->shutDown();
        // The state is shut down and destroyed, then events are processed so that deferred work
        // runs before the service is torn down.
        screen.state.reset();
        QCoreApplication::processEvents();
    }

    // A status that could not be read at start (a device set up later had
    // no line to ask for) is read when the line registers, once; before the
    // read at start, a registration reads nothing.
    void statusOnRegistration()
    {
        SettingsRig rig(m_ca, recordingSeed());
        const QString right = rig.password;
        // A registration before any load reads nothing. The load that follows fails because the
        // password was cleared.
        rig.settings->lineRegistered();
        rig.password.clear();
        rig.wait(rig.settings->loadAnswerMode());
        QVERIFY(!rig.settings->statusLoaded());

        rig.password = right;
        // With the password back, a registration reads the status that failed at start.
        rig.settings->lineRegistered();
        QVERIFY(QTest::qWaitFor([&] { return rig.settings->statusLoaded(); }, 5000));
        QCOMPARE(rig.mode().aiModeText(), QStringLiteral("noanswer"));
        // A further registration does not read again: the count stays at one status request.
        rig.settings->lineRegistered();
        QVERIFY(QTest::qWaitFor([&] { return rig.settings->transfer()->transferLoaded(); }, 5000));
        QCOMPARE(rig.received(QStringLiteral("/line/status")).size(), 1);
    }

    // On the settings screen, dragging the ring-time slider from 20 to 35
    // shows each step at once and sends one change, when it is let go.
    void sliderOnScreen()
    {
        RefService service(m_ca, recordingSeed());
        QVERIFY(service.start());
        MainScreenOptions options;
        options.serviceHost = service.host();
        StateFixture s(std::move(options));
        signInToService(*s.state, m_ca);
        // The line is marked registered, and the section is opened, so the settings screen shows
        // the slider.
        s.state->line()->setRegistered(true);
        s.state->navigation()->setTab(Navigation::Settings);
        s.state->appInfo()->toggleSection(QStringLiteral("How calls are answered"));
        s.show(1280, 720);
        QCoro::waitFor(s.state->lineSettings()->loadAnswerMode());
        AnswerMode &mode = *s.state->lineSettings()->answerMode();
        QCOMPARE(mode.ringSeconds(), 20);
        (void)s.view->grabWindow();
        QQuickItem *slider = s.item(QStringLiteral("ringSlider"));
        QVERIFY(slider);

        // The handle's centre at a value, in window coordinates.
        const auto at = [&](double seconds) {
            const double left = slider->property("leftPadding").toDouble();
            const double width = slider->property("availableWidth").toDouble() - 20;
            const QPointF local(left + 10 + width * (seconds - 5) / 40, slider->height() / 2);
            return slider->mapToScene(local).toPoint();
        };
        QTest::mousePress(s.view.get(), Qt::LeftButton, {}, at(20));
        for (double v : {25.0, 30.0, 35.0})
            QTest::mouseMove(s.view.get(), at(v));
        QCOMPARE(mode.ringSeconds(), 35);
        // This waits long enough that a change sent during the drag would already be in the log.
        QTest::qWait(200);
        QVERIFY(!service.log().contains(QStringLiteral("/line/mode")));
        QTest::mouseRelease(s.view.get(), Qt::LeftButton, {}, at(35));
        QVERIFY(service.waitForLog(QStringLiteral("/line/mode")));
        QVERIFY(QTest::qWaitFor([&] { return !mode.savingMode(); }, 5000));
        const QList<SeedJson> sent =
            receivedAt(s.state->lineApi()->http(), service.host(), QStringLiteral("/line/mode"));
        QCOMPARE(sent.size(), 1);
        // value() with a default keeps a missing member from failing the comparison: it reads as 0
        // or an empty string instead.
        QCOMPARE(sent.value(0).value("ring_seconds", 0), 35);
        QCOMPARE(sent.value(0).value("ai_mode", std::string()), std::string("noanswer"));
    }

    // A reply that arrives after the main screen went changes nothing.
    void replyAfterUnmount()
    {
        SettingsRig rig(m_ca, recordingSeed());
        auto task = rig.settings->loadAnswerMode();
        // The flag is cleared after the request has started, so the reply arrives after unmount
        // and must be ignored.
        rig.mounted = false;
        rig.wait(std::move(task));
        QVERIFY(!rig.settings->statusLoaded());
        // The reply sets no mode, because the mounted check turned it away.
        QVERIFY(!rig.mode().aiMode());
    }
};

QTEST_MAIN(TestAnswerMode)
#include "tst_answermode.moc"
