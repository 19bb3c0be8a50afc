// The far end asks for our video while the user types elsewhere: a SIPp far
// end on the rig answers to the softphone's main screen in a window, then
// asks twice by re-INVITE. A Return pressed as the question comes up (meant
// for whatever the user was doing) never turns the camera on, and after
// "Not now" the second request in the same call is refused without asking.

#include "rigscreen.h"
#include "sipp.h"

#include "call/callsession.h"
#include "call/callvideo.h"
#include "call/cameracontrols.h"

using namespace tellwick;
using namespace tellwick::testing;

class TestVideoConsent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void returnNeverSaysYes()
    {
        RigScreen screen(QStringLiteral("1001"));
        QVERIFY(screen.registered());
        screen.show(1280, 720);

        Sipp far;
        QVERIFY(far.start(QStringLiteral("far_end_wants_video.xml")).isEmpty());
        CallSession &call = *screen.state->call();
        QTRY_VERIFY2_WITH_TIMEOUT(call.ringingIn(), qPrintable(far.story()), 15'000);
        call.answer();
        QTRY_COMPARE_WITH_TIMEOUT(call.callState(), CallState::Confirmed, 15'000);

        int asked = 0;
        CameraControls &camera = *screen.state->camera();
        connect(&camera, &CameraControls::changed, this, [&] {
            if (camera.consentPending())
                ++asked;
        });
        QTRY_VERIFY_WITH_TIMEOUT(screen.item(QStringLiteral("cameraConsentQuestion")), 15'000);
        QTest::keyClick(screen.view.get(), Qt::Key_Return);

        QVERIFY2(far.passed(), qPrintable(far.story()));
        QTRY_VERIFY_WITH_TIMEOUT(!call.hasCall(), 10'000);
        QCOMPARE(asked, 1);
        QVERIFY(!screen.state->video()->video());
        const QStringList log = screen.state->log()->lines();
        QVERIFY(log.filter(QStringLiteral("Camera turned on")).isEmpty());
        QCOMPARE(log.filter(QStringLiteral("Camera left off")).size(), 2); // the answer, then the request refused
    }
};

QTEST_MAIN(TestVideoConsent)
#include "tst_videoconsent.moc"
