// The camera during a call, on the main screen in a window: the question
// before the far end's request to add video turns the camera on (answered by
// keyboard or its buttons, dropped when the call ends), switching the camera
// off and on, and flipping it.

#include "fakecall.h"
#include "fakestream.h"
#include "statefixture.h"

#include "call/callsession.h"
#include "call/callstatistics.h"
#include "call/callvideo.h"
#include "call/cameracontrols.h"
#include "records/activitylog.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

struct InCall : StateFixture {
    explicit InCall(const QString &caller = QStringLiteral("1002")) : call(CallDirection::Incoming, caller)
    {
        state->call()->handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Remote, nullptr, {}});
        state->call()->handleCallEvent(&call, {CallState::Confirmed, CallOriginator::Local, nullptr, {}});
    }
    bool logged(const QString &line) const { return state->log()->lines().filter(line).size() == 1; }

    FakeCall call;
};

} // namespace

class TestCameraControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The question and its answers: only "Turn on camera" turns the camera
    // on; the keyboard lands on "Not now", so Enter leaves it off, as do
    // Escape and "Not now"; a click outside is no answer. After a "no" the
    // far end's next request in the call is refused without asking.
    void consent_data()
    {
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("answer"); // a key, or the name of the button pressed
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("logged");
        QTest::newRow("Enter") << "1002" << "Enter" << false << "1002 wants to add video to this call."
                               << "Camera left off";
        QTest::newRow("Turn on camera") << "1002" << "Turn on camera" << true
                                        << "1002 wants to add video to this call." << "Camera turned on for 1002";
        QTest::newRow("Escape") << "1002" << "Escape" << false << "1002 wants to add video to this call."
                                << "Camera left off";
        QTest::newRow("Not now") << "anonymous" << "Not now" << false
                                 << "Withheld number wants to add video to this call." << "Camera left off";
    }
    void consent()
    {
        QFETCH(QString, caller);
        QFETCH(QString, answer);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QString, logged);
        InCall c(caller);
        c.state->startUp();
        c.show(1280, 720);
        std::optional<bool> answered;
        c.state->camera()->askVideoConsent([&answered](bool y) { answered = y; });
        QTRY_VERIFY(c.item(QStringLiteral("cameraConsentQuestion")));
        QCOMPARE(c.item(QStringLiteral("cameraConsentQuestion"))->property("text").toString(), question);
        QCoreApplication::processEvents();
        QTRY_COMPARE(c.view->activeFocusItem(), c.item(QStringLiteral("notNowButton")));

        // A click outside the dialog answers nothing.
        QTest::mouseClick(c.view.get(), Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(c.state->camera()->consentPending());

        if (answer == u"Enter") {
            QTest::keyClick(c.view.get(), Qt::Key_Return);
        } else if (answer == u"Escape") {
            QTest::keyClick(c.view.get(), Qt::Key_Escape);
        } else {
            QQuickItem *button = c.byAccessibleName(answer);
            QVERIFY(button);
            button->forceActiveFocus();
            QTest::keyClick(c.view.get(), Qt::Key_Space);
        }
        QTRY_VERIFY(answered.has_value());
        QCOMPARE(*answered, yes);
        QVERIFY(c.logged(logged));
        QCOMPARE(c.state->video()->video(), yes);
        QCOMPARE(c.state->video()->statistics()->running(), true); // a voice call's statistics run on either way
        QTRY_VERIFY(!c.item(QStringLiteral("cameraConsentQuestion")));

        std::optional<bool> again;
        c.state->camera()->askVideoConsent([&again](bool y) { again = y; });
        QCOMPARE(c.state->camera()->consentPending(), yes);
        if (!yes)
            QCOMPARE(again, std::optional<bool>(false));
        c.state->shutDown();
    }

    // A question still open when the call ends is answered no, silently; a
    // newer question replaces an older one.
    void consentDropped()
    {
        InCall c;
        c.state->startUp();
        QList<bool> answers;
        c.state->camera()->askVideoConsent([&answers](bool y) { answers << y; });
        c.state->camera()->askVideoConsent([&answers](bool y) { answers << y; });
        QCOMPARE(answers, QList<bool>{false});
        QVERIFY(c.state->camera()->consentPending());
        c.state->call()->handleCallEvent(&c.call, {CallState::Ended, CallOriginator::Remote, nullptr, {}});
        QCOMPARE(answers, (QList<bool>{false, false}));
        QVERIFY(!c.state->camera()->consentPending());
        QVERIFY(c.state->log()->lines().filter(QStringLiteral("Camera left off")).isEmpty());
        c.state->shutDown();
    }

    // Camera off and on through the call's video; a refusal changes nothing.
    void toggleCamera_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("logged");
        QTest::addColumn<bool>("offAfterwards");
        QTest::newRow("off, then on") << QString() << QStringList{"mute", "unmute"}
                                      << QStringList{"Camera off", "Camera on"} << false;
        QTest::newRow("refused") << QStringLiteral("the call has ended") << QStringList{"mute"}
                                 << QStringList{"Could not switch the camera: the call has ended"} << false;
    }
    void toggleCamera()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, logged);
        QFETCH(bool, offAfterwards);
        InCall c;
        c.call.failWith = failure;
        c.state->camera()->toggleCamera();
        if (failure.isEmpty()) {
            QVERIFY(c.state->video()->cameraOff());
            c.state->camera()->toggleCamera();
        }
        QCOMPARE(c.call.sent, sent);
        for (const QString &line : logged)
            QVERIFY2(c.logged(line), qPrintable(line));
        QCOMPARE(c.state->video()->cameraOff(), offAfterwards);
    }

    // Without a call, or without our own video, the camera buttons do nothing.
    void nothingToActOn()
    {
        StateFixture f;
        const qsizetype before = f.state->log()->lines().size();
        f.state->camera()->toggleCamera();
        f.state->camera()->switchCamera();
        QCOMPARE(f.state->log()->lines().size(), before);
    }

    // Flipping asks the engine to move our camera's track; its refusal is logged.
    void flipCamera()
    {
        InCall c;
        c.state->video()->showLocal(fakeStream(true, QStringLiteral("local")));
        c.state->camera()->switchCamera();
        QTRY_VERIFY(c.logged(QStringLiteral("Could not flip the camera: this media engine cannot switch cameras")));
    }
};

QTEST_MAIN(TestCameraControls)
#include "tst_cameracontrols.moc"
