// What the call screen shows for each state of the call: the caption, the
// title, the answer button's glyph and the toggles with their on looks and
// accessible names; and where its buttons go.

#include "fakecall.h"
#include "statefixture.h"

#include "call/callsession.h"
#include "call/callviewstate.h"
#include "call/incallcontrols.h"
#include "shell/navigation.h"

using namespace tellwick;
using namespace tellwick::testing;

namespace {

using Facts = CallViewState::Facts;

// Toggle keys in the order the view lists them, which is the order screenByState compares.
QStringList keys(const QVariantList &toggles)
{
    QStringList out;
    for (const QVariant &t : toggles)
        out << t.toMap().value(QStringLiteral("key")).toString();
    return out;
}

// Returns the toggle with that key, or an empty map, whose lookups give false and empty strings.
QVariantMap toggleOf(const CallViewState &view, const QString &key)
{
    for (const QVariant &t : view.toggles()) {
        if (t.toMap().value(QStringLiteral("key")) == key)
            return t.toMap();
    }
    return {};
}

// Every row starts from a named far end, so the title is "Ada Lovelace" unless the edit clears the
// name.
Facts facts(std::function<void(Facts &)> edit)
{
    Facts f;
    f.remoteName = QStringLiteral("Ada Lovelace");
    edit(f);
    return f;
}

} // namespace

Q_DECLARE_METATYPE(CallViewState::Facts)

class TestCallView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void screenByState_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<bool>("videoStage");
        QTest::addColumn<QStringList>("toggles");

        // The six voice toggles; video appends camera and flip, and a room call drops conference.
        const QStringList voice{"mute", "keypad", "speaker", "hold", "transfer", "conference"};
        QTest::newRow("ringing in") << facts([](Facts &f) { f.ringingIn = true; }) << false << voice;
        // Video offered while still ringing already adds the camera toggles, but the video stage
        // stays hidden.
        QTest::newRow("ringing in with video offered: no stage yet")
            << facts([](Facts &f) { f.ringingIn = f.video = f.offersVideo = true; }) << false
            << voice + QStringList{"camera", "flip"};
        QTest::newRow("voice call: two rows of three") << facts([](Facts &) {}) << false << voice;
        QTest::newRow("video call: a third row") << facts([](Facts &f) { f.video = true; }) << true
                                                 << voice + QStringList{"camera", "flip"};
        QTest::newRow("room call: no conference")
            << facts([](Facts &f) { f.roomCall = QStringLiteral("4021"); }) << false
            << QStringList{"mute", "keypad", "speaker", "hold", "transfer"};
    }

    void screenByState()
    {
        QFETCH(Facts, facts);
        QFETCH(bool, videoStage);
        QFETCH(QStringList, toggles);
        CallViewState view;
        // The view reads its facts through this source; the lambda captures a copy of the row's
        // facts.
        view.setFactsSource([facts] { return facts; });
        QCOMPARE(view.showsVideoStage(), videoStage);
        QCOMPARE(keys(view.toggles()), toggles);
    }

    void togglesOnAndOff_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("accessibleName");
        QTest::addColumn<QString>("icon");

        // A toggle that is on adds ", on" to its accessible name; the label does not change.
        QTest::newRow("muted") << facts([](Facts &f) { f.muted = true; }) << "mute" << true << "Mute" << "Mute, on"
                               << "mic_off";
        QTest::newRow("not muted") << facts([](Facts &) {}) << "mute" << false << "Mute" << "Mute" << "mic_off";
        QTest::newRow("held") << facts([](Facts &f) { f.held = true; }) << "hold" << true << "Hold" << "Hold, on"
                              << "pause";
        // The camera toggle counts as on when the camera is off, so f.video alone shows it off
        // with the videocam icon.
        QTest::newRow("camera on") << facts([](Facts &f) { f.video = true; }) << "camera" << false << "Camera"
                                   << "Camera" << "videocam";
        // cameraOff switches the label and icon to "Camera off" and videocam_off and turns the
        // toggle on.
        QTest::newRow("camera off") << facts([](Facts &f) { f.video = f.cameraOff = true; }) << "camera" << true
                                    << "Camera off" << "Camera off, on" << "videocam_off";
        // inCallKeypad being set does not turn the keypad toggle on.
        QTest::newRow("keypad is never on") << facts([](Facts &f) { f.inCallKeypad = true; }) << "keypad" << false
                                            << "Keypad" << "Keypad" << "dialpad";
    }

    void togglesOnAndOff()
    {
        QFETCH(Facts, facts);
        QFETCH(QString, key);
        QFETCH(bool, on);
        QFETCH(QString, label);
        QFETCH(QString, accessibleName);
        QFETCH(QString, icon);
        CallViewState view;
        view.setFactsSource([facts] { return facts; });
        // If the key is missing, the checks below compare against the empty map's defaults.
        const QVariantMap t = toggleOf(view, key);
        QCOMPARE(t.value("on").toBool(), on);
        QCOMPARE(t.value("label").toString(), label);
        QCOMPARE(t.value("accessibleName").toString(), accessibleName);
        QCOMPARE(t.value("icon").toString(), icon);
    }

    void captionAndTitle_data()
    {
        QTest::addColumn<Facts>("facts");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("title");

        // With no user and no room, the caption follows the direction: outgoing by default,
        // incoming when f.incoming is set.
        QTest::newRow("outgoing, no user") << facts([](Facts &) {}) << "Outgoing call" << "call_made" << "Ada Lovelace";
        // A user of only spaces counts as none once trimmed, so the direction caption shows.
        QTest::newRow("incoming, blank user") << facts([](Facts &f) { f.incoming = true; f.user = QStringLiteral("  "); })
                                              << "Incoming call" << "call_received" << "Ada Lovelace";
        QTest::newRow("line user, trimmed") << facts([](Facts &f) { f.user = QStringLiteral(" 204 "); }) << "Line 204"
                                            << "call_made" << "Ada Lovelace";
        // When both are set, the room wins and the icon is groups.
        QTest::newRow("room beats line") << facts([](Facts &f) {
            f.user = QStringLiteral("204");
            f.roomCall = QStringLiteral("4021");
        }) << "Conference room 4021" << "groups" << "Ada Lovelace";
        // An empty remote name gives the title "Unknown".
        QTest::newRow("no name") << facts([](Facts &f) { f.remoteName.clear(); }) << "Outgoing call" << "call_made"
                                 << "Unknown";
    }

    void captionAndTitle()
    {
        QFETCH(Facts, facts);
        QFETCH(QString, caption);
        QFETCH(QString, icon);
        QFETCH(QString, title);
        CallViewState view;
        view.setFactsSource([facts] { return facts; });
        QCOMPARE(view.captionText(), caption);
        QCOMPARE(view.captionIcon(), icon);
        QCOMPARE(view.title(), title);
    }

    void answerGlyph()
    {
        CallViewState view;
        Facts f = facts([](Facts &f) { f.ringingIn = true; });
        // Captured by reference, so changes to f below show at the next getter call; the view asks
        // its source each time.
        view.setFactsSource([&f] { return f; });
        QCOMPARE(view.answerIcon(), QStringLiteral("call"));
        f.offersVideo = true;
        // Offering video switches the answer glyph from call to videocam.
        QCOMPARE(view.answerIcon(), QStringLiteral("videocam"));
        f.roomCall = QStringLiteral("1");
        // A room call gives the avatar the groups icon.
        QCOMPARE(view.avatarIcon(), QStringLiteral("groups"));
    }

    void actions()
    {
        StateFixture s;
        CallViewState view;
        // The controls come from the fixture's state, so the keypad flag can be checked on both
        // the controls and the view.
        view.setControls(s.state->controls());
        QStringList sent;
        view.setActionHandler([&sent](const QString &a) { sent << a; });
        // The expected sent list shows that keypad and hideKeypad stay with the controls; only
        // hold and hangup reach the handler.
        view.trigger(QStringLiteral("keypad"));
        QVERIFY(s.state->controls()->inCallKeypad());
        QVERIFY(view.inCallKeypad());
        view.trigger(QStringLiteral("hold"));
        view.trigger(QStringLiteral("hideKeypad"));
        QVERIFY(!view.inCallKeypad());
        view.trigger(QStringLiteral("hangup"));
        QCOMPARE(sent, (QStringList{"hold", "hangup"}));
    }

    // The in-call dialogs with the keyboard alone: typing goes to the focused
    // field, Enter accepts, Escape cancels; the controls' buttons reach the
    // call without a handler in between.
    void dialogsByKeyboard()
    {
        StateFixture s;
        FakeCall call;
        // A shown window at 1280×720, so key clicks reach the focused QML field.
        s.show(1280, 720);
        s.state->call()->handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
        s.state->call()->handleCallEvent(&call, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        InCallControls *controls = s.state->controls();
        // The screen's state object is found by its objectName in the loaded QML.
        auto *screen = s.view->rootObject()->findChild<CallViewState *>(QStringLiteral("callViewState"));
        QVERIFY(screen);

        screen->trigger(QStringLiteral("transfer"));
        QCOMPARE(controls->dialog(), QStringLiteral("transfer"));
        // Gives the dialog time to focus its number field before typing starts.
        QTest::qWait(100);
        for (const char key : {'1', '0', '0', '3'})
            QTest::keyClick(s.view.get(), key);
        QCOMPARE(controls->transferNumber()->text(), QStringLiteral("1003"));
        // Enter sends a refer to the typed number on the call and closes the dialog.
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QCOMPARE(call.sent, QStringList{"refer 1003"});
        QCOMPARE(controls->dialog(), QString());

        screen->trigger(QStringLiteral("conference"));
        QCOMPARE(controls->dialog(), QStringLiteral("conference"));
        QTest::qWait(100);
        // Escape closes the conference dialog without sending anything; QTRY, because the close
        // lands after the key event.
        QTest::keyClick(s.view.get(), Qt::Key_Escape);
        QTRY_COMPARE(controls->dialog(), QString());
        QCOMPARE(call.sent, QStringList{"refer 1003"});

        screen->trigger(QStringLiteral("hold"));
        // handToAgent sends "refer 601" straight to the call, after hold.
        screen->trigger(QStringLiteral("handToAgent"));
        QCOMPARE(call.sent, (QStringList{"refer 1003", "hold", "refer 601"}));
    }
};

QTEST_MAIN(TestCallView)
#include "tst_callview.moc"
