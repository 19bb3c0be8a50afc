// The call lifecycle driven by a fake call through sequences of call events:
// what it announces, what it logs, the record it leaves and the status it
// shows, with the clock advanced by hand.

#include "fakecall.h"
#include "fakestream.h"

#include "call/callsession.h"
#include "call/incallcontrols.h"
#include "core/scheduler.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// A fake stream that has a video track only when asked, so remoteStreamArrived announces either
// "remote video" or "remote audio".
std::shared_ptr<MediaStream> stream(bool video) { return fakeStream(video); }

// One step of a sequence: a call event, a wait, or a user's answer.
struct Step {
    // Event feeds a call event, Wait advances the manual clock and Ignore calls ignore(). Transfer
    // and MoveToRoom only set the in-call controls, whose effect shows when the call later ends.
    enum Kind { Event, Wait, Ignore, Transfer, MoveToRoom } kind = Event;
    CallState state = CallState::None;
    CallOriginator originator = CallOriginator::Remote;
    QString text; // the cause of an end, the transfer target or the room
    // Read only by Wait steps.
    std::chrono::milliseconds wait{0};
    bool video = false; // a stream event's stream has video
};

// Plain events always come from the remote side. The cause is the text carried with an end or a
// failure, such as "486 Busy Here".
Step ev(CallState state, QString cause = {}) { return Step{Step::Event, state, CallOriginator::Remote, std::move(cause)}; }
// Stream events carry an originator so that local and remote media can be told apart.
Step streamFrom(CallOriginator who, bool video) { return Step{Step::Event, CallState::Stream, who, {}, 0ms, video}; }
Step after(std::chrono::milliseconds wait) { return Step{Step::Wait, CallState::None, CallOriginator::System, {}, wait}; }
// Kind Ignore, with every other field at its default.
Step ignored() { return Step{Step::Ignore}; }
// Transfer and room steps are marked as local actions, though run() reads only their text.
Step transferTo(QString target) { return Step{Step::Transfer, CallState::None, CallOriginator::Local, std::move(target)}; }
Step movedTo(QString room) { return Step{Step::MoveToRoom, CallState::None, CallOriginator::Local, std::move(room)}; }

struct Fixture {
    // The clock is manual, so it moves only when a test advances it.
    Fixture()
        : clock(Scheduler::manual(QDateTime(QDate(2026, 12, 16), QTime(10, 0))))
        , session(*clock, controls, [this](const QString &line) { log << line; }, [this] { return mounted; },
                  [](const QString &number) -> std::optional<QString> {
                      // The book resolves 1002 to Desk, and any number whose last nine digits
                      // match 087 123 4567 to Ada.
                      return contactNameFor(number, {{QStringLiteral("Desk"), QStringLiteral("1002")},
                                                     {QStringLiteral("Ada"), QStringLiteral("087 123 4567")}});
                  },
                  CallSession::Devices{[this]() -> QCoro::Task<> {
                                           // The device hooks finish without suspending and only
                                           // record that they ran, so their order relative to the
                                           // answer can be checked.
                                           announced << QStringLiteral("microphone primed");
                                           co_return;
                                       },
                                       [this]() -> QCoro::Task<> {
                                           announced << QStringLiteral("camera picked");
                                           co_return;
                                       }})
    {
        // Each signal becomes one line in `announced`, in the order it is emitted.
        QObject::connect(&session, &CallSession::ringingInStarted, [this](const QString &c) { announced << "ringing in " + c; });
        QObject::connect(&session, &CallSession::farEndRinging, [this] { announced << QStringLiteral("far end ringing"); });
        QObject::connect(&session, &CallSession::silenced, [this] { announced << QStringLiteral("silenced"); });
        QObject::connect(&session, &CallSession::remoteStreamArrived, [this](const std::shared_ptr<MediaStream> &s) {
            announced << (s->videoTracks().empty() ? QStringLiteral("remote audio") : QStringLiteral("remote video"));
        });
        QObject::connect(&session, &CallSession::localVideoArrived, [this] { announced << QStringLiteral("local video"); });
        QObject::connect(&session, &CallSession::confirmed, [this] { announced << QStringLiteral("confirmed"); });
        QObject::connect(&session, &CallSession::answeringWithVideo, [this] { announced << QStringLiteral("video answer"); });
        QObject::connect(&session, &CallSession::callOver, [this] { announced << QStringLiteral("over"); });
        QObject::connect(&session, &CallSession::roomJoinDue, [this](const QString &room) { announced << "join " + room; });
        QObject::connect(&session, &CallSession::recorded, [this](const CallRecord &r) {
            // A record reads as name, number, in or out, answered or unanswered, and seconds, for
            // example "record Desk 1002 out answered 65s".
            announced << QStringLiteral("record %1 %2 %3 %4 %5s")
                             .arg(r.name, r.number, r.incoming ? "in" : "out", r.answered ? "answered" : "unanswered")
                             .arg(r.seconds);
        });
        // Each status change appends the new status, so the list holds every value shown,
        // including the empty one after an end.
        QObject::connect(&session, &CallSession::statusChanged, [this] { statuses << session.status(); });
    }

    void run(FakeCall &call, const QList<Step> &steps)
    {
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::Event: {
                // Events carry no stream, except Stream events, which get a new fake stream.
                CallEvent event{step.state, step.originator, nullptr, step.text};
                if (step.state == CallState::Stream)
                    event.stream = stream(step.video);
                session.handleCallEvent(&call, event);
                break;
            }
            case Step::Wait:
                // Advancing the manual clock fires any follow-up timers that fall due.
                clock->advance(step.wait);
                break;
            case Step::Ignore:
                session.ignore();
                break;
            case Step::Transfer:
                controls.setTransferTarget(step.text);
                break;
            case Step::MoveToRoom:
                controls.setPendingRoom(step.text);
                break;
            }
        }
    }

    // Members are built in declaration order, so the clock, the controls and the lists exist
    // before `session`, declared last, takes references to them and to the lambdas that use them.
    std::unique_ptr<Scheduler> clock;
    InCallControls controls;
    // The session reads this through its mounted callback; followUpsNeedTheScreen clears it.
    bool mounted = true;
    QStringList log;
    QStringList announced;
    QStringList statuses;
    CallSession session;
};

} // namespace

// Lets QList<Step> and CallState be used as test data columns.
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(CallState)

class TestCallSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("announced");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("statuses");

        // The direction is kept as an int in the table and cast back in sequences().
        const int in = int(CallDirection::Incoming);
        const int out = int(CallDirection::Outgoing);

        // A call cancelled before any answer is still recorded, as unanswered with 0 s, and the
        // status returns to empty.
        QTest::newRow("incoming, then cancelled by the caller")
            << in << "1002" << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Ended)}
            << QStringList{"ringing in Desk", "over", "record Desk 1002 in unanswered 0s"}
            << QStringList{"CALL 5/5 call object created (incoming)", "Incoming voice call from Desk", "Call ended"}
            << QStringList{"Incoming voice call from Desk", ""};

        // Ignoring only silences this device. The later end still records a missed call, and the
        // anonymous identity is shown as withheld.
        QTest::newRow("incoming, ignored here, then cancelled: still a missed call")
            << in << "anonymous"
            << QList<Step>{ev(CallState::CallInitiation), ignored(), ev(CallState::Ended)}
            << QStringList{"ringing in Withheld number", "silenced", "over",
                           "record Withheld number anonymous in unanswered 0s"}
            << QStringList{"CALL 5/5 call object created (incoming)", "Incoming voice call from Withheld number",
                           "Call ignored on this device - still ringing elsewhere", "Call ended"}
            << QStringList{"Incoming voice call from Withheld number", ""};

        // The failure's cause is added to the log line. Early remote audio is announced, but the
        // call stays unanswered, and +353871234567 is named Ada by its last nine digits.
        QTest::newRow("outgoing, ringing, then failed")
            << out << "+353871234567"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Progress), streamFrom(CallOriginator::Remote, false),
                           ev(CallState::Failed, "486 Busy Here")}
            << QStringList{"far end ringing", "remote audio", "over", "record Ada +353871234567 out unanswered 0s"}
            << QStringList{"CALL 5/5 call object created (outgoing)", "Far end ringing", "Call failed: 486 Busy Here"}
            << QStringList{"Calling Ada…", ""};

        // The 65 s on the manual clock between Confirmed and Ended become the record's duration.
        QTest::newRow("outgoing, confirmed, then ended after 65 s")
            << out << "1002"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Progress), ev(CallState::Confirmed), after(65s),
                           ev(CallState::Ended)}
            << QStringList{"far end ringing", "confirmed", "over", "record Desk 1002 out answered 65s"}
            << QStringList{"CALL 5/5 call object created (outgoing)", "Far end ringing", "Call answered", "Call ended"}
            << QStringList{"Calling Desk…", "In call", ""};

        // Only the local stream with video is announced, and the later audio-only local stream
        // adds nothing. With no end, there is no record.
        QTest::newRow("confirmed, then the far end adds video")
            << out << "1002"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Confirmed), streamFrom(CallOriginator::Remote, true),
                           streamFrom(CallOriginator::Local, true), streamFrom(CallOriginator::Local, false)}
            << QStringList{"confirmed", "remote video", "local video"}
            << QStringList{"CALL 5/5 call object created (outgoing)", "Call answered"}
            << QStringList{"Calling Desk…", "In call"};

        // The clock moves 1199 ms and then 1 ms, 1.2 s in all, and by then the join has been
        // announced; only the final lists are compared.
        QTest::newRow("moved to a room: joins 1.2 s after the end")
            << out << "1002"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Confirmed), movedTo("8123"), ev(CallState::Ended),
                           after(1199ms), after(1ms)}
            << QStringList{"confirmed", "over", "record Desk 1002 out answered 0s", "join 8123"}
            << QStringList{"CALL 5/5 call object created (outgoing)", "Call answered", "Call ended",
                           "Joining conference room 8123"}
            << QStringList{"Calling Desk…", "In call", ""};

        // A failed call does not join the pending room, even after 5 s.
        QTest::newRow("moved to a room but failed: no join")
            << out << "1002"
            << QList<Step>{ev(CallState::CallInitiation), movedTo("8123"), ev(CallState::Failed), after(5s)}
            << QStringList{"over", "record Desk 1002 out unanswered 0s"}
            << QStringList{"CALL 5/5 call object created (outgoing)", "Call failed"}
            << QStringList{"Calling Desk…", ""};

        // The transfer status lasts until 6 s after the end, 5999 ms plus 1 ms, when it gives way
        // to the empty status.
        QTest::newRow("transferred: \"Handed to\" for 6 s, then the line's own status")
            << in << "1002"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Confirmed), transferTo("1003"), ev(CallState::Ended),
                           after(5999ms), after(1ms)}
            << QStringList{"ringing in Desk", "confirmed", "over", "record Desk 1002 in answered 0s"}
            << QStringList{"CALL 5/5 call object created (incoming)", "Incoming voice call from Desk", "Call answered",
                           "Handed to 1003 - the caller is with them now, this phone is free"}
            << QStringList{"Incoming voice call from Desk", "In call", "Handed to 1003", ""};

        // After the answer, the hold, mute, unhold and refer events add no announcement, log line
        // or status.
        QTest::newRow("hold and mute events change nothing of the lifecycle")
            << out << "1002"
            << QList<Step>{ev(CallState::CallInitiation), ev(CallState::Confirmed), ev(CallState::Hold), ev(CallState::Muted),
                           ev(CallState::Unhold), ev(CallState::Refer)}
            << QStringList{"confirmed"} << QStringList{"CALL 5/5 call object created (outgoing)", "Call answered"}
            << QStringList{"Calling Desk…", "In call"};
    }

    // Each row runs on a new fixture and fake call, and all three lists are compared in full.
    void sequences()
    {
        QFETCH(int, direction);
        QFETCH(QString, identity);
        QFETCH(QList<Step>, steps);
        Fixture f;
        FakeCall call(CallDirection(direction), identity);
        f.run(call, steps);
        QTEST(f.announced, "announced");
        QTEST(f.log, "log");
        QTEST(f.statuses, "statuses");
    }

    // A call that comes in while another is up never takes the screen: it
    // is turned away busy and kept as missed, and the first call stays the
    // one shown, so it can always be ended.
    void secondCallWhileOneIsUp_data()
    {
        QTest::addColumn<CallState>("secondEnds");  // how the turned-away call's end arrives
        QTest::addColumn<bool>("firstHungUpFirst"); // the user ends the first call before that

        // Both orders of the two ends must leave the same actions, records and log.
        QTest::newRow("the second caller gives up, then the user hangs up") << CallState::Ended << false;
        QTest::newRow("the user hangs up while the second still rings") << CallState::Failed << true;
    }
    void secondCallWhileOneIsUp()
    {
        QFETCH(CallState, secondEnds);
        QFETCH(bool, firstHungUpFirst);
        Fixture f;
        FakeCall first(CallDirection::Outgoing, QStringLiteral("1002"));
        FakeCall second(CallDirection::Incoming, QStringLiteral("087 123 4567"));
        // The first call is up before the lists are cleared, so only what follows is checked.
        f.run(first, {ev(CallState::CallInitiation), ev(CallState::Confirmed)});
        f.log.clear();
        f.announced.clear();

        // The second call is rejected as busy at once, and its missed-call record is emitted
        // immediately; the Progress that follows adds nothing.
        f.run(second, {ev(CallState::CallInitiation), ev(CallState::Progress)});
        QCOMPARE(second.sent, QStringList{"reject 486 Busy Here"});
        QCOMPARE(f.log, QStringList{"Busy - turned away a call from Ada"});
        QCOMPARE(f.announced, QStringList{"record Ada 087 123 4567 in unanswered 0s"});
        QCOMPARE(f.session.call(), &first);
        QCOMPARE(f.session.callState(), CallState::Confirmed);
        QCOMPARE(f.statuses.last(), QStringLiteral("In call"));

        // hangup() only sends "hangup"; the call ends when its Ended event arrives.
        const auto endFirst = [&] {
            f.session.hangup();
            f.run(first, {ev(CallState::Ended)});
        };
        if (firstHungUpFirst)
            endFirst();
        f.run(second, {ev(secondEnds, QStringLiteral("486 Busy Here"))});
        // When the second call's end came first, the first call must still be the one shown, and
        // it must still be up.
        if (!firstHungUpFirst) {
            QCOMPARE(f.session.call(), &first);
            QVERIFY(f.session.callUp());
            endFirst();
        }
        // Each call got exactly one action: the first a hangup, and the second only the busy
        // rejection.
        QCOMPARE(first.sent, QStringList{"hangup"});
        QCOMPARE(second.sent, QStringList{"reject 486 Busy Here"});
        QVERIFY(!f.session.hasCall());
        // One record for each call; the turned-away call's end adds none.
        QCOMPARE(f.announced, (QStringList{"record Ada 087 123 4567 in unanswered 0s", "over",
                                           "record Desk 1002 out answered 0s"}));
        // mid(1) skips the busy line checked earlier, which shows that the turned-away call's end
        // added no log line.
        QCOMPARE(f.log.mid(1), (QStringList{"Hang up sent", "Call ended"}));
    }

    // Once the first call is over, the next call is shown as usual.
    void nextCallAfterTheFirstEnded()
    {
        Fixture f;
        FakeCall first(CallDirection::Outgoing, QStringLiteral("1002"));
        FakeCall next(CallDirection::Incoming, QStringLiteral("1002"));
        f.run(first, {ev(CallState::CallInitiation), ev(CallState::Confirmed), ev(CallState::Ended)});
        // With the first call over, the next incoming call is neither rejected nor hidden.
        f.run(next, {ev(CallState::CallInitiation)});
        QCOMPARE(next.sent, QStringList());
        QCOMPARE(f.session.call(), &next);
        QVERIFY(f.session.ringingIn());
    }

    // What the screen reads while the call goes through its states.
    void callScreenTexts()
    {
        Fixture f;
        // The third argument makes this a video call, as the "Incoming video call" subtitle shows.
        FakeCall call(CallDirection::Incoming, QStringLiteral("1002"), true);
        f.session.handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Remote, nullptr, {}});
        QVERIFY(f.session.ringingIn());
        // A ringing incoming call already counts as up.
        QVERIFY(f.session.callUp());
        QCOMPARE(f.session.callSubtitle(), QStringLiteral("Incoming video call"));
        f.session.ignore();
        // After ignore(), the subtitle reads "Ignored".
        QCOMPARE(f.session.callSubtitle(), QStringLiteral("Ignored"));
        f.session.handleCallEvent(&call, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        QVERIFY(!f.session.ringingIn());
        // 3723 s is 1 h 2 min 3 s, and the subtitle shows 02:03 without the hour.
        f.clock->advance(3723s); // 1 h 2 min 3 s: minutes modulo 60
        QCOMPARE(f.session.callSubtitle(), QStringLiteral("02:03"));
        f.session.handleCallEvent(&call, {CallState::Ended, CallOriginator::Remote, nullptr, {}});
        QVERIFY(!f.session.callUp());
        QVERIFY(!f.session.hasCall());
        // The remote name is cleared once the call has ended.
        QCOMPARE(f.session.remoteName(), QString());
    }

    // The user's answers go to the shown call; without one they are logged.
    void answers_data()
    {
        QTest::addColumn<QString>("failWith");
        QTest::newRow("accepted") << "";
        QTest::newRow("refused") << "the peer's offer is not usable";
    }
    void answers()
    {
        QFETCH(QString, failWith);
        Fixture f;
        // Without a call, hangup and answer only log that there was none.
        f.session.hangup();
        f.session.answer();
        QCOMPARE(f.log, (QStringList{"Hang up pressed with no active call", "Answer pressed with no active call"}));
        f.log.clear();

        FakeCall call(CallDirection::Incoming, QStringLiteral("1002"), true);
        // A non-empty failWith makes the fake call's answer, DTMF and hangup fail with that
        // message, while `sent` still lists each attempt.
        call.failWith = failWith;
        f.session.handleCallEvent(&call, {CallState::CallInitiation, CallOriginator::Remote, nullptr, {}});
        f.log.clear();
        f.announced.clear();
        // The microphone is primed and the camera picked before answeringWithVideo and the answer
        // itself. The device hooks never suspend, so all of this has happened by the time
        // answerVideo returns.
        f.session.answerVideo();
        QCOMPARE(f.announced, (QStringList{"microphone primed", "camera picked", "video answer"}));
        QCOMPARE(call.sent, QStringList{"answer video"});
        // The first log line reports either success or the failure's message.
        QCOMPARE(f.log.value(0), failWith.isEmpty() ? QStringLiteral("Answer sent with video") : "Answer FAILED: " + failWith);
        f.session.sendDtmf(QStringLiteral("5"));
        f.session.hangup();
        QCOMPARE(call.sent, (QStringList{"answer video", "dtmf 5", "hangup"}));
        // After a refused answer, DTMF and hangup still go to the call, and each failure is logged
        // in turn.
        QCOMPARE(f.log.mid(1), failWith.isEmpty()
                                   ? (QStringList{"DTMF 5", "Hang up sent"})
                                   : (QStringList{"Could not send 5: " + failWith, "Hang up FAILED: " + failWith}));
    }

    // The main screen is gone when a follow-up timer fires: nothing happens.
    void followUpsNeedTheScreen()
    {
        Fixture f;
        FakeCall call;
        // Both a room and a transfer are pending when the call ends.
        f.run(call, {ev(CallState::CallInitiation), movedTo("8123"), transferTo("1003"), ev(CallState::Ended)});
        // With the flag cleared, the mounted callback reports no screen when the timers fire.
        f.mounted = false;
        f.announced.clear();
        // 10 s is past both the 1.2 s room join and the 6 s transfer status. Neither follow-up
        // acts, so nothing is announced and the transfer status stays.
        f.clock->advance(10s);
        QCOMPARE(f.announced, QStringList{});
        QCOMPARE(f.session.status(), QStringLiteral("Handed to 1003"));
    }
};

// Runs with a core application only; the clock is manual, so no real time has to pass.
QTEST_GUILESS_MAIN(TestCallSession)
#include "tst_callsession.moc"
