// The in-call controls on a fake call and a media engine whose device
// operations answer as each case says: what reaches the call, what the
// device is asked, what is logged, the dialogs and the status texts.

#include "fakecall.h"

#include "call/incallcontrols.h"
#include "core/scheduler.h"
#include "media/mediaengine.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// Device operations that answer with the errors queued for them (none left:
// success), and remember what they were asked.
class DeviceBackend final : public MediaBackend
{
public:
    // Capture is not used by these cases: the answer is built from an empty first member and the
    // text "no capture".
    QCoro::Task<StreamResult> getUserMedia(MediaConstraints) override { co_return StreamResult{{}, QStringLiteral("no capture")}; }
    // No peer connection is built here, so the factory hands back nullptr.
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &) override { return nullptr; }
    QCoro::Task<DeviceListResult> enumerateDevices() override
    {
        // Listing succeeds exactly when listError is empty, and the devices still go out with a
        // failure; the "cannot list" case sets both and expects only the error to be logged.
        co_return DeviceListResult{listError.isEmpty(), devices, listError};
    }
    QCoro::Task<QString> setMicrophoneMute(bool muted) override
    {
        // The request is recorded before the answer is picked, so a refused mute still appears in
        // asked; "neither works" records "device mute" once per press.
        asked << (muted ? QStringLiteral("device mute") : QStringLiteral("device unmute"));
        // One queued answer is used per call, in order, and an empty text in the queue means
        // success; "the device will not unmute" queues success and then "device gone".
        co_return muteErrors.isEmpty() ? QString() : muteErrors.takeFirst();
    }
    QCoro::Task<QString> selectAudioOutput(QString deviceId) override
    {
        // The id is recorded with its prefix, e.g. "output pulse:usb", so a case can check which
        // output was asked for.
        asked << QStringLiteral("output ") + deviceId;
        // Every selection gets the same answer: empty means the switch worked.
        co_return QString(selectError);
    }

    // Inputs that a case sets before it presses anything, then asked, which records every mute or
    // output request in the order it arrived.
    QList<MediaDeviceInfo> devices;
    QString listError;
    QStringList muteErrors;
    QString selectError;
    QStringList asked;
};

// The in-call controls wired to a manual clock, a media engine on DeviceBackend, a log list and
// the fixture's own fields; the lambdas read shown, mounted and user each time they run, so a case
// can change those fields directly and the controls see the change.
struct Fixture {
    Fixture()
        : clock(Scheduler::manual(QDateTime(QDate(2026, 12, 16), QTime(10, 0))))
    {
        auto owned = std::make_unique<DeviceBackend>();
        // The raw pointer is taken before the media engine owns the backend; it stays valid for as
        // long as media lives.
        backend = owned.get();
        media.setBackend(std::move(owned));
        // controls is declared after clock and media, so it is destroyed before the objects its
        // Parts point at.
        controls.use(InCallControls::Parts{clock.get(), &media, [this](const QString &line) { log << line; },
                                           [this] { return mounted; }, [this] { return shown.data(); },
                                           [this] { return user; }});
        // Each status text the controls emit is kept, in order, for the transfer and conference
        // checks.
        QObject::connect(&controls, &InCallControls::statusWanted, [this](const QString &s) { statuses << s; });
    }

    std::unique_ptr<Scheduler> clock;
    MediaEngine media;
    DeviceBackend *backend = nullptr;
    InCallControls controls;
    FakeCall call{CallDirection::Incoming};
    // A QPointer, so a case can set it to nullptr for "no call" or aim it at another call.
    QPointer<ActiveCall> shown{&call};
    QString user = QStringLiteral("1001");
    bool mounted = true;
    QStringList log;
    QStringList statuses;
};

// Builds a device of kind "audiooutput", which is the only kind offered in the output chooser.
MediaDeviceInfo output(const QString &id, const QString &label)
{
    return MediaDeviceInfo{id, QStringLiteral("audiooutput"), label};
}

// Each row's value for key as text: a missing key gives "" and a bool gives "true" or "false",
// which is why "selected" is compared as strings.
QStringList labelsOf(const QVariantList &rows, const QString &key)
{
    QStringList out;
    for (const QVariant &row : rows)
        out << row.toMap().value(key).toString();
    return out;
}

} // namespace

// Lets QList<MediaDeviceInfo> be a column in soundOutput_data.
Q_DECLARE_METATYPE(QList<MediaDeviceInfo>)

class TestInCallControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every control pressed without a call is harmless; those that say so
    // log it.
    void withoutACall()
    {
        Fixture f;
        f.shown = nullptr;
        f.controls.toggleHold();
        f.controls.toggleMute();
        f.controls.handToAgent();
        f.controls.promptConference();
        // Only hold and mute log anything; handing to the agent and the conference prompt stay
        // silent.
        QCOMPARE(f.log, (QStringList{"Hold pressed with no active call", "Mute pressed with no active call"}));
        // No dialog opens, and neither the call nor the device is asked for anything.
        QCOMPARE(f.controls.dialog(), QString());
        QCOMPARE(f.call.sent, QStringList());
        QCOMPARE(f.backend->asked, QStringList());
    }

    // failWith makes every request on the call fail with that text; an empty text lets them all
    // succeed.
    void hold_data()
    {
        QTest::addColumn<QString>("failWith");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("held");

        QTest::newRow("held, then resumed") << QString() << QStringList{"Call on hold", "Call resumed"} << false;
        // held never changes, so the second press asks to hold again and the same failure is
        // logged twice.
        QTest::newRow("refused: stays as it was")
            << QStringLiteral("the call is not established")
            << QStringList{"Could not hold the call: the call is not established",
                           "Could not hold the call: the call is not established"}
            << false;
    }
    void hold()
    {
        QFETCH(QString, failWith);
        Fixture f;
        f.call.failWith = failWith;
        f.controls.toggleHold();
        // After the first press the call is held only if the request succeeded.
        QCOMPARE(f.controls.held(), failWith.isEmpty());
        f.controls.toggleHold();
        QTEST(f.log, "log");
        QTEST(f.controls.held(), "held");
        QCOMPARE(f.call.sent, failWith.isEmpty() ? (QStringList{"hold", "unhold"}) : (QStringList{"hold", "hold"}));
    }

    // Mute then unmute: at the device where it can, else with the call's
    // track; a re-INVITE is never part of it.
    void mute_data()
    {
        // muteErrors feeds the device's answers one per request, and callFails makes the call's
        // own track mute fail.
        QTest::addColumn<QStringList>("muteErrors");
        QTest::addColumn<QString>("callFails");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<bool>("mutedBetween");

        const QString none = QStringLiteral("this engine cannot mute");
        QTest::newRow("at the device")
            << QStringList() << QString() << QStringList{"device mute", "device unmute"} << QStringList()
            << QStringList{"Microphone muted", "Microphone live"} << true;
        // Once the device refuses, the second press goes straight to the track: asked has a single
        // "device mute" and the unmute is sent to the call.
        QTest::newRow("no device mute: the track goes off and on again")
            << QStringList{none} << QString() << QStringList{"device mute"} << QStringList{"mute", "unmute"}
            << QStringList{"Silent mute unavailable here (this engine cannot mute) - switching the microphone off "
                           "instead. A long mute may end a call to the agent.",
                           "Microphone muted", "Microphone live"}
            << true;
        // Each press tries the device again before the track, and both fail, so the control never
        // reads as muted.
        QTest::newRow("neither works")
            << QStringList{none, none} << QStringLiteral("nothing is being sent")
            << QStringList{"device mute", "device mute"} << QStringList{"mute", "mute"}
            << QStringList{"Silent mute unavailable here (this engine cannot mute) - switching the microphone off "
                           "instead. A long mute may end a call to the agent.",
                           "Could not mute the microphone: nothing is being sent",
                           "Silent mute unavailable here (this engine cannot mute) - switching the microphone off "
                           "instead. A long mute may end a call to the agent.",
                           "Could not mute the microphone: nothing is being sent"}
            << false;
        // The failed unmute is logged, and the track is not used as a fallback: nothing is sent to
        // the call.
        QTest::newRow("the device will not unmute")
            << QStringList{QString(), QStringLiteral("device gone")} << QString()
            << QStringList{"device mute", "device unmute"} << QStringList()
            << QStringList{"Microphone muted", "Could not unmute the microphone: device gone"} << true;
    }
    void mute()
    {
        QFETCH(QStringList, muteErrors);
        QFETCH(QString, callFails);
        QFETCH(bool, mutedBetween);
        Fixture f;
        f.backend->muteErrors = muteErrors;
        f.call.failWith = callFails;
        f.controls.toggleMute();
        QCOMPARE(f.controls.muted(), mutedBetween);
        f.controls.toggleMute();
        QTEST(f.backend->asked, "asked");
        QTEST(f.call.sent, "sent");
        QTEST(f.log, "log");
        // After mute and unmute in every row, the microphone is not left cut, even where the track
        // was switched off and back on.
        QCOMPARE(f.controls.micCut(), false);
    }

    void soundOutput_data()
    {
        QTest::addColumn<QList<MediaDeviceInfo>>("devices");
        QTest::addColumn<QString>("listError");
        QTest::addColumn<QString>("selectError");
        QTest::addColumn<QStringList>("log");

        // One input and three outputs; only the outputs become rows, so "no outputs" gets a list
        // holding just the microphone.
        const QList<MediaDeviceInfo> two{
            MediaDeviceInfo{QStringLiteral("pulse:mic"), QStringLiteral("audioinput"), QStringLiteral("Microphone")},
            output(QStringLiteral("pulse:speakers"), QStringLiteral("Built-in Speakers")),
            output(QStringLiteral("pulse:usb"), QStringLiteral("USB Headset")),
            output(QStringLiteral("pulse:anon"), QString())};
        QTest::newRow("chosen") << two << QString() << QString()
                                << QStringList{"Call audio now plays on USB Headset"};
        QTest::newRow("choice refused") << two << QString() << QStringLiteral("the sink went away")
                                        << QStringList{"Could not switch the sound output to USB Headset: the sink went away"};
        QTest::newRow("no outputs") << QList<MediaDeviceInfo>{two.first()} << QString() << QString()
                                    << QStringList{"No sound output found on this computer"};
        QTest::newRow("cannot list") << two << QStringLiteral("no sound server") << QString()
                                     << QStringList{"Could not list sound outputs: no sound server"};
    }
    // A row whose chooser never opens ends after its log check.
    void soundOutput()
    {
        QFETCH(QList<MediaDeviceInfo>, devices);
        QFETCH(QString, listError);
        QFETCH(QString, selectError);
        Fixture f;
        f.backend->devices = devices;
        f.backend->listError = listError;
        f.backend->selectError = selectError;

        f.controls.toggleSpeaker();
        if (f.controls.dialog() != QLatin1String("output")) {
            QTEST(f.log, "log");
            return;
        }
        const QVariantList rows = f.controls.outputRows();
        // The output with no label shows as "Unnamed device"; only the headset row gets the
        // "headset" icon.
        QCOMPARE(labelsOf(rows, QStringLiteral("label")), (QStringList{"Built-in Speakers", "USB Headset", "Unnamed device"}));
        QCOMPARE(labelsOf(rows, QStringLiteral("icon")), (QStringList{"speaker", "headset", "speaker"}));
        QCOMPARE(labelsOf(rows, QStringLiteral("selected")), (QStringList{"false", "false", "false"}));
        // Index 1 counts output rows only, so it picks "pulse:usb" and not the microphone.
        f.controls.chooseOutput(1);
        QCOMPARE(f.controls.dialog(), QString());
        QCOMPARE(f.backend->asked, QStringList{"output pulse:usb"});
        QTEST(f.log, "log");

        // The choice is shown again next time, and choosing it again keeps it.
        const QString chosen = selectError.isEmpty() ? QStringLiteral("true") : QStringLiteral("false");
        for (int i = 0; i < 2; ++i) {
            f.controls.toggleSpeaker();
            QCOMPARE(labelsOf(f.controls.outputRows(), QStringLiteral("selected")), (QStringList{"false", chosen, "false"}));
            f.controls.chooseOutput(1);
        }
        // Dismissing the chooser changes nothing.
        f.controls.toggleSpeaker();
        f.controls.closeDialog();
        // The first choice plus one for each of the two loop passes makes 3; choosing the same
        // output again still asks the device, and closing the chooser asks for nothing.
        QCOMPARE(f.backend->asked.size(), 3);
    }

    void transfer_data()
    {
        // A null text makes the case call handToAgent(), while "   " is not null and goes through
        // the dialog.
        QTest::addColumn<QString>("typed"); // empty: handed to the agent
        QTest::addColumn<QString>("failWith");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QString>("target");

        // Spaces are dropped and the leading 0 becomes +353: "087 123 4567" is sent as "refer
        // +353871234567".
        QTest::newRow("a national number goes out international")
            << "087 123 4567" << QString() << QStringList{"refer +353871234567"}
            << QStringList{"Transferring to +353871234567…"} << QStringList{"Transferring…"} << "+353871234567";
        // Blank after trimming: the dialog closes without a refer, a log line or a status.
        QTest::newRow("blank: nothing") << "   " << QString() << QStringList() << QStringList() << QStringList() << QString();
        QTest::newRow("refused while the call rings")
            << "1003" << QStringLiteral("the call is not established yet") << QStringList{"refer 1003"}
            << QStringList{"Transfer failed: the call is not established yet"} << QStringList{"Transfer failed"} << QString();
        // The agent is reached at 601, and the target reads as "the agent".
        QTest::newRow("to the agent") << QString() << QString() << QStringList{"refer 601"}
                                      << QStringList{"Transferring to the agent…"} << QStringList{"Transferring…"}
                                      << "the agent";
    }
    void transfer()
    {
        QFETCH(QString, typed);
        QFETCH(QString, failWith);
        QFETCH(QString, target);
        Fixture f;
        f.call.failWith = failWith;
        if (typed.isNull()) {
            f.controls.handToAgent();
        } else {
            f.controls.promptTransfer();
            QCOMPARE(f.controls.dialog(), QStringLiteral("transfer"));
            f.controls.acceptTransfer(typed);
            QCOMPARE(f.controls.dialog(), QString());
        }
        QTEST(f.call.sent, "sent");
        QTEST(f.log, "log");
        QTEST(f.statuses, "statuses");
        // An unset target reads as an empty string here.
        QCOMPARE(f.controls.transferTarget().value_or(QString()), target);
    }

    // The room dialog: what it offers, what it refuses, the move and the
    // check 10 s later.
    void conference()
    {
        Fixture f;
        f.controls.promptConference();
        QCOMPARE(f.controls.dialog(), QStringLiteral("conference"));
        // The offered room comes from user "1001" through roomFor.
        QCOMPARE(f.controls.offeredRoom(), QStringLiteral("8001"));
        f.controls.acceptConference(QStringLiteral("900"));
        // "900" is below 8000: it is logged and shown as a status, and nothing is sent.
        QCOMPARE(f.log, QStringList{"Conference rooms are 8000 to 8999 - \"900\" is not one"});
        QCOMPARE(f.statuses, QStringList{"Rooms are 8000 to 8999"});
        QCOMPARE(f.call.sent, QStringList());

        f.log.clear();
        f.controls.promptConference();
        // Spaces around the room are trimmed before the check and the refer.
        f.controls.acceptConference(QStringLiteral(" 8123 "));
        QCOMPARE(f.call.sent, QStringList{"refer 8123"});
        QCOMPARE(f.log, QStringList{"Transferring to conference room 8123…"});
        // The room stays pending until the check below finds out whether the move took place.
        QCOMPARE(f.controls.pendingRoom(), std::optional<QString>(QStringLiteral("8123")));
        QCOMPARE(f.controls.transferTarget(), std::optional<QString>(QStringLiteral("conference room 8123")));
        // The room the user moved to is offered next time.
        f.controls.promptConference();
        // The room just used is offered instead of the one worked out from the user.
        QCOMPARE(f.controls.offeredRoom(), QStringLiteral("8123"));
        f.controls.closeDialog();

        // The room never took the call: the join is called off.
        f.clock->advance(9999ms);
        // 9999 ms is just short of the 10 s check, so the room is still pending; 1 ms more reaches
        // it.
        QCOMPARE(f.controls.pendingRoom(), std::optional<QString>(QStringLiteral("8123")));
        f.clock->advance(1ms);
        QCOMPARE(f.controls.pendingRoom(), std::nullopt);
        QCOMPARE(f.log.last(), QStringLiteral("The move to room 8123 did not happen - not joining it"));
    }

    // The dialog was for a call that is no longer the one shown: nothing moves.
    void conferenceForAnotherCall()
    {
        Fixture f;
        f.controls.promptConference();
        FakeCall other;
        f.shown = &other;
        // The dialog was opened for f.call; after shown moves on, accepting sends no refer to
        // either call and leaves nothing pending.
        f.controls.acceptConference(QStringLiteral("8001"));
        QCOMPARE(f.call.sent, QStringList());
        QCOMPARE(other.sent, QStringList());
        QCOMPARE(f.controls.pendingRoom(), std::nullopt);
    }

    void myRoom_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("room");
        // The room is 8000 plus the last three digits of the user, zero-padded: "12345" gives 345
        // and so 8345, "42" gives 8042, " desk7 " gives 8007, and no digits at all gives 8000.
        QTest::newRow("four digits") << "1001" << "8001";
        QTest::newRow("two digits, padded") << "42" << "8042";
        QTest::newRow("five digits, last three") << "12345" << "8345";
        QTest::newRow("digits among letters") << " desk7 " << "8007";
        QTest::newRow("no digits") << "reception" << "8000";
        QTest::newRow("empty") << "" << "8000";
    }
    void myRoom()
    {
        QFETCH(QString, user);
        // roomFor is static, so no fixture is needed.
        QTEST(InCallControls::roomFor(user), "room");
    }
};

// Runs with a QCoreApplication: no widgets are needed.
QTEST_GUILESS_MAIN(TestInCallControls)
#include "tst_incallcontrols.moc"
