// The video room screen's state driven by a fake room: joining and how it
// ends, leaving and closing once whatever arrives together, the microphone
// and camera switches, and what the screen is told to show (stage, tiles,
// header, grid), with the clock advanced by hand.

#include "fakeroom.h"

#include "core/scheduler.h"
#include "rooms/videoroompagestate.h"
#include "rooms/videoroomtexts.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

using Stage = VideoRoomPageState::Stage;

// Builds a page over a FakeRoom on a manual clock and records what the page reports: each log
// line, how often the first-in callback fired, each duration passed to the last-out callback, how
// often closed was emitted, and what the room had been sent when it was released.
struct Fixture {
    explicit Fixture(std::vector<RoomParticipant> others = {}, bool hold = false)
        : clock(Scheduler::manual(QDateTime(QDate(2026, 12, 16), QTime(10, 0))))
    {
        // The page takes the room by unique_ptr, so the raw pointer is kept before the move.
        auto made = std::make_unique<FakeRoom>();
        room = made.get();
        room->remotes = std::move(others);
        // With hold set, the room's operations stay pending until the test calls release for them,
        // so even the first connect can be held.
        room->hold = hold;
        // The three callbacks are, in order, the log, the first-in notice and the last-out notice
        // with the time spent in the room.
        VideoRoomParams params{QStringLiteral("wss://rooms.example.com"), QStringLiteral("tok"),
                               QStringLiteral("Front desk"), [this](const QString &line) { log << line; },
                               [this] { ++firstIns; }, [this](std::chrono::milliseconds spent) { lastOuts << spent; }};
        page = std::make_unique<VideoRoomPageState>(std::move(params), std::move(made), *clock);
        QObject::connect(page.get(), &VideoRoomPageState::closed, [this] { ++closedCount; });
        // released fires with the room's sent list when the room is let go. endOfScreen shows this
        // can happen after the page itself is gone.
        room->released = [this](const QStringList &sent) { finalSent = sent; };
    }

    std::unique_ptr<Scheduler> clock;
    FakeRoom *room = nullptr; // owned by the page
    QStringList log;
    int firstIns = 0;
    QList<std::chrono::milliseconds> lastOuts;
    int closedCount = 0;
    QStringList finalSent; // what the room was asked, once released
    // Declared last, so it is destroyed first, while the clock and the fields its callbacks write
    // to still exist.
    std::unique_ptr<VideoRoomPageState> page;
};

// Adds " (muted)" and " (talking)" to each name so a whole row list can be compared in one
// QCOMPARE.
QStringList names(const VideoRoomTiles &tiles)
{
    QStringList out;
    for (const VideoRoomTile &t : tiles.rows())
        out << t.name + (t.muted ? QStringLiteral(" (muted)") : QString()) + (t.talking ? QStringLiteral(" (talking)") : QString());
    return out;
}

} // namespace

// Lets a vector of participants be used as a QTest data column.
Q_DECLARE_METATYPE(std::vector<RoomParticipant>)

class TestVideoRoomPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void join_data()
    {
        // Each row gives the others already in the room, the operation that fails (empty for
        // none), the requests sent to the room, the log, how often first-in fired, the stage and
        // the header.
        QTest::addColumn<std::vector<RoomParticipant>>("others");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("firstIns");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("header");

        const std::vector<RoomParticipant> nobody;
        const QString connect = QStringLiteral("connect wss://rooms.example.com tok");
        QTest::newRow("first in: logged so, and the start message once")
            << nobody << "" << QStringList{connect, "microphone on", "camera on"}
            << QStringList{"Video room joined: Front desk (first in)"} << 1 << Stage::Alone
            << "Video room · just you · 00:00";
        // The header count includes this line: one other makes "2 people" and two others "3
        // people". Two or more others switch the stage to Grid.
        QTest::newRow("one other already in: nothing posted, the other full-size")
            << std::vector{participant("Ann Byrne")} << "" << QStringList{connect, "microphone on", "camera on"}
            << QStringList{"Video room joined: Front desk"} << 0 << Stage::OneOther
            << "Video room · 2 people · 00:00";
        QTest::newRow("two others: the grid") << std::vector{participant("Ann"), participant("Bo")} << ""
                                              << QStringList{connect, "microphone on", "camera on"}
                                              << QStringList{"Video room joined: Front desk"} << 0 << Stage::Grid
                                              << "Video room · 3 people · 00:00";
        // When connect fails nothing else is sent, the stage is Failed and the header drops the
        // timer.
        QTest::newRow("token refused") << nobody << "connect" << QStringList{connect}
                                       << QStringList{"Video room failed to join: connect failed"} << 0
                                       << Stage::Failed << "Video room · just you";
        QTest::newRow("no microphone: the join fails, the camera is not tried")
            << nobody << "microphone" << QStringList{connect, "microphone on"}
            << QStringList{"Video room failed to join: microphone failed"} << 0 << Stage::Failed
            << "Video room · just you";
        // A camera failure only adds a warning line before the joined line; stage and header are
        // the same as for a normal first-in join.
        QTest::newRow("no camera: joined with the microphone alone")
            << nobody << "camera" << QStringList{connect, "microphone on", "camera on"}
            << QStringList{"Video room: joined without the camera: camera failed",
                           "Video room joined: Front desk (first in)"}
            << 1 << Stage::Alone << "Video room · just you · 00:00";
    }

    void join()
    {
        QFETCH(std::vector<RoomParticipant>, others);
        QFETCH(QString, failing);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, log);
        QFETCH(int, firstIns);
        QFETCH(Stage, stage);
        QFETCH(QString, header);
        Fixture f(others);
        // failWith maps an operation name to its error text; in these rows every failure reads
        // "<name> failed".
        if (!failing.isEmpty())
            f.room->failWith[failing] = failing + QStringLiteral(" failed");
        // Before join the page is Joining and its header is bare.
        QCOMPARE(f.page->stage(), Stage::Joining);
        QCOMPARE(f.page->header(), QStringLiteral("Video room"));

        f.page->join();
        QCOMPARE(f.room->sent, sent);
        QCOMPARE(f.log, log);
        QCOMPARE(f.firstIns, firstIns);
        QCOMPARE(f.page->stage(), stage);
        QCOMPARE(f.page->header(), header);
        // With the fake room not held, join has finished by the time it returns, whatever the row.
        QVERIFY(!f.page->joining());
        const bool failed = stage == Stage::Failed;
        // A failure shows one fixed text whichever step failed, and hides the controls.
        QCOMPARE(f.page->failure(), failed ? QStringLiteral("Could not join the video room.") : QString());
        QCOMPARE(f.page->controlsShown(), !failed);
        QCOMPARE(f.closedCount, 0);
    }

    // Without a camera the join still succeeds on the microphone alone. The room's error text
    // becomes both the camera problem and the camera tooltip, and the self tile gets no frames.
    void cameraLessDesktop()
    {
        Fixture f;
        f.room->failWith[QStringLiteral("camera")] = QStringLiteral("No camera found");
        f.page->join();
        QVERIFY(!f.page->camOn());
        QCOMPARE(f.page->cameraProblem(), QStringLiteral("No camera found"));
        QCOMPARE(f.page->camTooltip(), QStringLiteral("No camera found"));
        QVERIFY(f.page->micOn());
        QVERIFY(!f.page->self().frames);
        // The camera is not offered: V and a click do nothing.
        f.page->toggleCam();
        // The last request is still the single "camera on" sent during the join.
        QCOMPARE(f.room->sent.last(), QStringLiteral("camera on"));
        QCOMPARE(f.room->sent.count(QStringLiteral("camera on")), 1);
    }

    // Leave, a back attempt and the server's disconnect arriving together
    // end the screen once; only a leave of our own is logged and can post
    // the end message.
    void endsOnce_data()
    {
        // Steps run in order. "leave" calls the page's leave, "server" makes the room disconnect
        // by itself, "release" lets a held disconnect finish, and "Ann departs" removes Ann from
        // the room. disconnects counts disconnect requests, and lastOuts counts last-out
        // callbacks.
        QTest::addColumn<std::vector<RoomParticipant>>("others");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("disconnects");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("lastOuts");

        const std::vector<RoomParticipant> nobody;
        const QString left = QStringLiteral("Video room left: Front desk (last out)");
        QTest::newRow("Leave twice quickly") << nobody << QStringList{"leave", "leave", "release"} << 1
                                             << QStringList{left} << 1;
        QTest::newRow("Leave, then the server's disconnect while leaving")
            << nobody << QStringList{"leave", "server", "release"} << 1 << QStringList{left} << 1;
        // After the server has ended the room, Leave sends no disconnect and logs nothing.
        QTest::newRow("the server's disconnect, then Leave: silent")
            << nobody << QStringList{"server", "leave"} << 0 << QStringList{} << 0;
        QTest::newRow("Leave with another still in: not last out")
            << std::vector{participant("Ann")} << QStringList{"leave", "release"} << 1
            << QStringList{"Video room left: Front desk"} << 0;
        // Once Ann has departed this line is alone again, so its leave counts as the last out.
        QTest::newRow("the last other left before us")
            << std::vector{participant("Ann")} << QStringList{"Ann departs", "leave", "release"} << 1
            << QStringList{left} << 1;
    }

    void endsOnce()
    {
        QFETCH(std::vector<RoomParticipant>, others);
        QFETCH(QStringList, steps);
        QFETCH(int, disconnects);
        QFETCH(QStringList, log);
        QFETCH(int, lastOuts);
        Fixture f(others);
        f.page->join();
        f.log.clear();
        // Holding keeps a disconnect pending until a release step, so a second leave or the
        // server's disconnect can arrive in between.
        f.room->hold = true;
        for (const QString &step : steps) {
            if (step == QLatin1String("leave"))
                f.page->leave();
            else if (step == QLatin1String("server"))
                f.room->serverDisconnect();
            else if (step == QLatin1String("release"))
                QVERIFY(f.room->release(QStringLiteral("disconnect")));
            else if (step == QLatin1String("Ann departs"))
                f.room->depart(QStringLiteral("Ann"));
        }
        QCOMPARE(f.room->sent.count(QStringLiteral("disconnect")), disconnects);
        QCOMPARE(f.log, log);
        QCOMPARE(f.lastOuts.size(), lastOuts);
        // In every row closed fires exactly once.
        QCOMPARE(f.closedCount, 1);
        QVERIFY(f.page->isClosed());
        // The screen goes: a room already left is not left again.
        f.room->hold = false;
        f.page.reset();
        // Destroying the page afterwards sends no extra disconnect: the final count equals the
        // count during the steps.
        QCOMPARE(f.finalSent.count(QStringLiteral("disconnect")), disconnects);
    }

    // A screen that goes without leaving (the program is closing) leaves
    // the room without waiting; the room lives until it has answered.
    void endOfScreen()
    {
        Fixture f;
        f.page->join();
        // While the room is held, destroying the page sends disconnect at once, but released fires
        // only after the test releases that disconnect.
        f.room->hold = true;
        f.page.reset();
        QCOMPARE(f.room->sent.last(), QStringLiteral("disconnect"));
        QVERIFY(f.finalSent.isEmpty());
        QVERIFY(f.room->release(QStringLiteral("disconnect")));
        QCOMPARE(f.finalSent.count(QStringLiteral("disconnect")), 1);
        QVERIFY(f.log.size() == 1); // joined; the end of the screen logs nothing
    }

    // After 89.4 s on the manual clock the last-out callback receives exactly 89400 ms, so the
    // time spent keeps its milliseconds.
    void lastOutTime()
    {
        Fixture f;
        f.page->join();
        f.clock->advance(89s);
        f.clock->advance(400ms);
        f.page->leave();
        QVERIFY(f.lastOuts == QList<std::chrono::milliseconds>{89400ms});
    }

    // A failed join leaves only Leave, which still leaves the room; it was
    // never joined, so it is never the last out.
    void leaveAfterFailedJoin()
    {
        // The microphone failure makes the join fail. Leave still sends disconnect, logs the plain
        // left line without "(last out)", never calls last-out and closes once.
        Fixture f;
        f.room->failWith[QStringLiteral("microphone")] = QStringLiteral("busy");
        f.page->join();
        f.page->leave();
        QCOMPARE(f.room->sent.last(), QStringLiteral("disconnect"));
        QCOMPARE(f.log.last(), QStringLiteral("Video room left: Front desk"));
        QVERIFY(f.lastOuts.isEmpty());
        QCOMPARE(f.closedCount, 1);
    }

    // Whatever completes after the screen closed (or began leaving)
    // changes nothing and goes no further.
    void lateCompletions()
    {
        {
            // The server ends the room while connecting.
            Fixture f({}, true);
            // The connect stays pending. The server's disconnect closes the page, and when the
            // connect completes later the page sends nothing more, logs nothing and does not fire
            // first-in.
            f.page->join();
            f.room->serverDisconnect();
            QCOMPARE(f.closedCount, 1);
            QVERIFY(f.room->release(QStringLiteral("connect")));
            QCOMPARE(f.room->sent, (QStringList{"connect wss://rooms.example.com tok"}));
            QVERIFY(f.log.isEmpty());
            QCOMPARE(f.firstIns, 0);
        }
        {
            // Leave while turning the microphone on: no start message
            // after the user left, and never "joined".
            Fixture f({}, true);
            f.page->join();
            QVERIFY(f.room->release(QStringLiteral("connect")));
            // Leave comes while the microphone step is still pending.
            f.page->leave();
            QVERIFY(f.room->release(QStringLiteral("disconnect")));
            // The late microphone answer does not lead on to the camera step.
            QVERIFY(f.room->release(QStringLiteral("microphone")));
            QCOMPARE(f.room->sent.count(QStringLiteral("camera on")), 0);
            QCOMPARE(f.log, (QStringList{"Video room left: Front desk"}));
            QCOMPARE(f.firstIns, 0);
            QVERIFY(f.lastOuts.isEmpty());
        }
        {
            // A switch that completes after the server closed the room.
            Fixture f;
            f.page->join();
            // The microphone toggle is held and still pending when the server disconnects. Its
            // late answer leaves micOn as it was and logs nothing.
            f.room->hold = true;
            f.page->toggleMic();
            f.room->serverDisconnect();
            QVERIFY(f.room->release(QStringLiteral("microphone")));
            QVERIFY(f.page->micOn());
            QCOMPARE(f.log.size(), 1); // only the joined line
        }
    }

    void toggles_data()
    {
        // Each row toggles one device once after joining with two others. sent is the request, on
        // the state afterwards, tooltip what the button then offers, and log any warning. On
        // failure the state and tooltip stay as they were, and one log line names the device and
        // the error.
        QTest::addColumn<bool>("camera");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QStringList>("log");

        QTest::newRow("mute") << false << "" << "microphone off" << false << "Unmute" << QStringList{};
        QTest::newRow("camera off") << true << "" << "camera off" << false << "Turn camera on" << QStringList{};
        QTest::newRow("microphone fails: logged, look kept")
            << false << "device busy" << "microphone off" << true << "Mute"
            << QStringList{"Video room: could not switch the microphone: device busy"};
        QTest::newRow("camera fails: logged, look kept")
            << true << "device busy" << "camera off" << true << "Turn camera off"
            << QStringList{"Video room: could not switch the camera: device busy"};
    }

    void toggles()
    {
        QFETCH(bool, camera);
        QFETCH(QString, error);
        QFETCH(QString, sent);
        QFETCH(bool, on);
        QFETCH(QString, tooltip);
        QFETCH(QStringList, log);
        Fixture f({participant("Ann"), participant("Bo")});
        f.page->join();
        f.log.clear();
        // An empty error text lets the toggle succeed.
        f.room->failWith[camera ? QStringLiteral("camera") : QStringLiteral("microphone")] = error;
        camera ? f.page->toggleCam() : f.page->toggleMic();
        QCOMPARE(f.room->sent.last(), sent);
        QCOMPARE(camera ? f.page->camOn() : f.page->micOn(), on);
        QCOMPARE(camera ? f.page->camTooltip() : f.page->micTooltip(), tooltip);
        QCOMPARE(f.log, log);
        // The "You" tile follows: its microphone, its pictures.
        const VideoRoomTile you = f.page->tiles()->rows().front();
        QCOMPARE(you.muted, !f.page->micOn());
        QCOMPARE(bool(you.frames), f.page->camOn());
    }

    void togglesWaitForTheJoin()
    {
        Fixture f({}, true);
        // The held connect never completes, so toggling the microphone and camera sends nothing
        // beyond the connect request.
        f.page->join();
        f.page->toggleMic();
        f.page->toggleCam();
        QCOMPARE(f.room->sent, (QStringList{"connect wss://rooms.example.com tok"}));
    }

    // The grid's tiles: "You" first with this line's microphone and
    // speaking, then the others in the room's order, named by nameOf, their
    // pictures only while their video is not muted, crossed out without an
    // audio publication.
    void tiles()
    {
        RoomParticipant ann = participant("Ann");
        // Ann is speaking. The second participant has an empty name and is shown as 1004. Bo,
        // built with false as the third argument, has a muted video track carrying frames and
        // shows as muted.
        ann.speaking = true;
        RoomParticipant noName = participant("", "1004");
        RoomParticipant bo = participant("Bo", "bo", false);
        auto frames = std::make_shared<VideoFrames>();
        bo.video.push_back(RoomTrack{QStringLiteral("TR_v"), QStringLiteral("video"), true, frames});
        Fixture f({ann, noName, bo});
        f.page->join();
        QCOMPARE(names(*f.page->tiles()), (QStringList{"You", "Ann (talking)", "1004", "Bo (muted)"}));
        QVERIFY(f.page->tiles()->rows().front().isLocal);
        // The You tile shows the room's own camera frames.
        QVERIFY(f.page->tiles()->rows().front().frames == f.room->cameraFrames);
        // Bo's frames are withheld while his video is muted.
        QVERIFY(!f.page->tiles()->rows().back().frames);

        // Bo unmutes his video; Ann leaves; Cy arrives: the others keep
        // their places.
        f.room->remotes.back().video.front().muted = false;
        // Departures are by name, so the empty name below removes the participant shown as 1004.
        f.room->depart(QStringLiteral("Ann"));
        f.room->arrive(participant("Cy"));
        QCOMPARE(names(*f.page->tiles()), (QStringList{"You", "1004", "Bo (muted)", "Cy"}));
        // Now that Bo's video is unmuted, his tile, third in the list, carries his frames.
        QVERIFY(f.page->tiles()->rows()[2].frames == frames);

        // Down to one other: the featured one, and this line's own feed.
        f.room->depart(QStringLiteral("Bo"));
        f.room->depart(QStringLiteral(""));
        QCOMPARE(f.page->stage(), Stage::OneOther);
        QCOMPARE(f.page->featured().name, QStringLiteral("Cy"));
        // Outside the grid the self tile is named Reception.
        QCOMPARE(f.page->self().name, QStringLiteral("Reception"));
        QVERIFY(f.page->self().isLocal);
    }

    void elapsed_data()
    {
        // mm:ss up to 59:59, then h:mm:ss with the hours unpadded: 3903 s is 1 h 5 min 3 s, shown
        // as 1:05:03.
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("just joined") << 0 << "00:00";
        QTest::newRow("4 min 7 s") << 247 << "04:07";
        QTest::newRow("59:59") << 3599 << "59:59";
        QTest::newRow("65 min 3 s") << 3903 << "1:05:03";
        QTest::newRow("past ten hours") << 36000 + 61 << "10:01:01";
    }

    void elapsed()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        Fixture f({participant("Ann"), participant("Bo")});
        f.page->join();
        // ticked fires once per elapsed second, so advancing n seconds yields n signals.
        QSignalSpy ticks(f.page.get(), &VideoRoomPageState::ticked);
        f.clock->advance(std::chrono::seconds(seconds));
        QCOMPARE(f.page->elapsed(), text);
        QCOMPARE(f.page->header(), QStringLiteral("Video room · 3 people · ") + text);
        QCOMPARE(ticks.size(), seconds);
    }

    void grid_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QSizeF>("tile");

        // The expected sizes share the area evenly after gaps of 8 between tiles. Two tiles across
        // 1260 give (1260 - 8) / 2 = 626. Two rows in 534 give (534 - 8) / 2 = 263. Three columns
        // across 420 give (420 - 16) / 3 ≈ 134.67.
        const QSizeF wide(1260, 534); // a 1280 x 720 window
        const QSizeF tall(420, 614);  // a narrow one
        QTest::newRow("1") << 1 << wide << 1 << 1 << QSizeF(1260, 534);
        QTest::newRow("2") << 2 << wide << 2 << 1 << QSizeF(626, 534);
        QTest::newRow("3: two columns, two rows") << 3 << wide << 2 << 2 << QSizeF(626, 263);
        QTest::newRow("6 wide: four columns") << 6 << wide << 4 << 2 << QSizeF(309, 263);
        QTest::newRow("6 tall: three columns") << 6 << tall << 3 << 2 << QSizeF(134.66666666666666, 303);
        QTest::newRow("square is not wide") << 5 << QSizeF(600, 600) << 3 << 2 << QSizeF(194.66666666666666, 296);
        // With no height left the tiles get height 1 rather than zero or a negative size, while
        // the width is still (300 - 8) / 2 = 146.
        QTest::newRow("no height left: shaped, not infinite") << 2 << QSizeF(300, 0) << 2 << 1 << QSizeF(146, 1);
    }

    void grid()
    {
        QFETCH(int, tiles);
        QFETCH(QSizeF, area);
        QFETCH(int, columns);
        QFETCH(int, rows);
        QFETCH(QSizeF, tile);
        const VideoRoomGrid g = videoRoomGridFor(tiles, area);
        QCOMPARE(g.columns, columns);
        QCOMPARE(g.rows, rows);
        QCOMPARE(g.tileWidth, tile.width());
        QCOMPARE(g.tileHeight, tile.height());
        // The gap is 8 in every row.
        QCOMPARE(g.gap, 8.0);
    }
};

QTEST_GUILESS_MAIN(TestVideoRoomPage)
#include "tst_videoroompage.moc"
