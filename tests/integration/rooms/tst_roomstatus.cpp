// Which conversations have an open video room, as line 1001 sees it through
// the reference line service over TLS: the ids it asks about (the first 50),
// when it asks (chat tab showing, foreground, 15 s apart unless forced, every
// 20 s), the words for each open room, a service without room status (404:
// one log line, no more requests), failures that change nothing, and the
// fallback to the open conversation's own start and end messages.

#include "roomrig.h"

#include "chat/chatrecords.h"
#include "rooms/roomstatus.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

class TestRoomStatus : public QObject
{
    Q_OBJECT

private:
    TestCa m_ca;
    std::unique_ptr<RoomServerStandIn> m_server;
    std::unique_ptr<ChatRig> m_rig;
    std::unique_ptr<Scheduler> m_clock;
    ChatLine *m_a = nullptr; // 1001, on the test's clock
    ChatLine *m_b = nullptr; // 1002
    std::unique_ptr<RoomStatus> m_status;
    bool m_chatTab = true;
    QStringList m_log;

    // Groups of 1001 and 1002, newest first as the list shows them.
    QStringList makeGroups(int count)
    {
        for (int i = 0; i < count; ++i)
            m_a->wait(m_a->chat().createGroup(QStringLiteral("Group %1").arg(i + 1), {2}));
        m_a->wait(m_a->chat().refresh());
        QStringList ids;
        for (const json::Json &c : m_a->chat().conversations())
            ids << chat::textOf(c, "id");
        return ids;
    }
    int statusRequests() { return int(received(*m_rig, QStringLiteral("/line/video/rooms")).size()); }
    void poll(bool force = false) { QCoro::waitFor(m_status->pollRooms(force)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void init()
    {
        m_server = std::make_unique<RoomServerStandIn>();
        m_rig = std::make_unique<ChatRig>(m_ca, roomSeed(*m_server));
        m_clock = Scheduler::manual(QDateTime::currentDateTime());
        m_a = &m_rig->line(QStringLiteral("1001"), m_clock.get());
        m_b = &m_rig->line(QStringLiteral("1002"));
        m_chatTab = true;
        m_log.clear();
        m_status = std::make_unique<RoomStatus>(RoomStatus::Parts{
            m_clock.get(), requestsOf(*m_a), [this] { return &m_a->chat(); }, [this] { return m_chatTab; },
            [this](const QString &line) { m_log << line; }, [] { return true; }});
    }

    void cleanup()
    {
        m_status.reset();
        m_rig.reset();
        m_clock.reset();
        m_server.reset();
    }

    // With 55 conversations the first 50 ids are sent, in list order, and
    // the service asks the room server.
    void firstFiftyIds()
    {
        const QStringList ids = makeGroups(55);
        QCOMPARE(ids.size(), 55);
        poll();
        const QList<SeedJson> sent = received(*m_rig, QStringLiteral("/line/video/rooms"));
        QCOMPARE(sent.size(), 1);
        QStringList asked;
        for (const SeedJson &id : sent[0]["rooms"])
            asked << QString::fromStdString(id.get<std::string>());
        QCOMPARE(asked, ids.mid(0, 50));
        QCOMPARE(m_server->lastRequestLine, QByteArrayLiteral("GET /_rooms HTTP/1.1"));
        QVERIFY(m_status->roomsKnown());
    }

    // A second poll within 15 s sends nothing, unless it is forced.
    void spacing_data()
    {
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("requests");
        QTest::newRow("at once") << 0 << false << 1;
        QTest::newRow("14.9 s later") << 14'900 << false << 1;
        QTest::newRow("15 s later") << 15'000 << false << 2;
        QTest::newRow("forced at once") << 0 << true << 2;
    }
    void spacing()
    {
        QFETCH(int, afterMs);
        QFETCH(bool, force);
        QFETCH(int, requests);
        makeGroups(1);
        poll();
        m_clock->advance(std::chrono::milliseconds(afterMs));
        poll(force);
        QCOMPARE(statusRequests(), requests);
    }

    // Only with the chat tab showing, in the foreground, and with
    // conversations to ask about.
    void onlyWhenShowing_data()
    {
        QTest::addColumn<bool>("chatTab");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<int>("conversations");
        QTest::addColumn<int>("requests");
        QTest::newRow("showing") << true << true << 1 << 1;
        QTest::newRow("another tab") << false << true << 1 << 0;
        QTest::newRow("in the background") << true << false << 1 << 0;
        QTest::newRow("no conversations") << true << true << 0 << 0;
    }
    void onlyWhenShowing()
    {
        QFETCH(bool, chatTab);
        QFETCH(bool, foreground);
        QFETCH(int, conversations);
        QFETCH(int, requests);
        makeGroups(conversations);
        m_chatTab = chatTab;
        m_a->chat().setForeground(foreground);
        poll(true);
        QCOMPARE(statusRequests(), requests);
        QCOMPARE(m_status->roomsKnown(), requests == 1);
    }

    // The 20 s timer asks again while the chat tab shows.
    void everyTwentySeconds()
    {
        makeGroups(1);
        m_status->startTimer(*m_clock);
        m_clock->advance(20s);
        QVERIFY(m_rig->service.waitForLog(QStringLiteral("POST /line/video/rooms 200"), 1));
        m_clock->advance(20s);
        QVERIFY(m_rig->service.waitForLog(QStringLiteral("POST /line/video/rooms 200"), 2));
        m_status->cancelTimer();
        QVERIFY(!m_status->timerActive());
    }

    // A service without room status: one log line, then no request at all,
    // whatever triggers a poll; the chat's messages stand in for good.
    void serviceWithoutRoomStatus()
    {
        makeGroups(2);
        m_rig->script({{"path", "/line/video/rooms"}, {"status", 404}, {"body", R"({"error":"not_found"})"}});
        poll();
        QVERIFY(m_status->roomsMissing());
        QVERIFY(!m_status->roomsKnown());
        m_status->startTimer(*m_clock);
        m_clock->advance(61s);
        m_chatTab = false;
        poll();
        m_chatTab = true;
        poll(true);
        QCOMPARE(statusRequests(), 1);
        QCOMPARE(m_log,
                 QStringList{QStringLiteral("Video room status is not on the server yet - using chat messages")});
    }

    // The open rooms and their words, from the room server's own state;
    // entries nobody is in, and rooms of conversations the line is not in,
    // are not open for it.
    void openRooms()
    {
        const QStringList ids = makeGroups(5);
        // A room of a conversation without 1001.
        const auto other = m_b->wait(m_b->chat().createGroup(QStringLiteral("Not ours"), {3}));
        QVERIFY(other);
        const QDateTime since(QDate(2026, 12, 17), QTime(13, 2), QTimeZone::utc());
        SeedJson rooms = SeedJson::object();
        const auto room = [&](const QString &id, int participants, SeedJson names) {
            rooms[id.toStdString()] = {
                {"participants", participants}, {"names", names}, {"since", since.toString(Qt::ISODate).toStdString()}};
        };
        room(ids[0], 0, SeedJson::array());
        room(ids[1], 2, SeedJson::array());
        room(ids[2], 3, {"Ann", "Bo", "Cy"});
        room(ids[3], 1, {"Ann"});
        room(ids[4], 2, {"Ann", 7, "Bo"});
        room(*other, 2, {"Surgery", "Back office"});
        m_server->rooms = {{"rooms", rooms}};
        poll();

        QVERIFY(m_status->roomsKnown());
        QVERIFY(!m_status->roomOf(ids[0]));
        const QStringList words{QString(), "2 people in it", "Ann and 2 others are in it", "Ann is in it",
                                "Ann and Bo are in it"};
        for (int i = 1; i < 5; ++i) {
            const auto now = m_status->roomOf(ids[i]);
            QVERIFY2(now, qPrintable(ids[i]));
            QCOMPARE(now->words, words[i]);
            QCOMPARE(now->since, std::optional<QDateTime>(since.toLocalTime()));
        }
        QVERIFY(!m_status->roomOf(*other));
        QCOMPARE(m_status->bannerLine(ids[0]), QString());

        // Asked about a conversation it is not in, the service says nothing.
        const LineResult asked = QCoro::waitFor(m_a->api->lineCall(
            QStringLiteral("/line/video/rooms"), json::Json{{"rooms", {other->toStdString(), ids[1].toStdString()}}},
                           LineCallOptions{true, 10s}));
        QVERIFY(asked && !asked->contains("_error"));
        QCOMPARE((*asked)["rooms"].size(), size_t(1));
        QVERIFY((*asked)["rooms"].contains(ids[1].toStdString()));
    }

    // A failed poll keeps what was known; a reply whose "rooms" is not a
    // map closes every room but still counts as known.
    void failuresAndOddReplies()
    {
        const QStringList ids = makeGroups(1);
        m_server->rooms = {{"rooms", {{ids[0].toStdString(), {{"participants", 2}}}}}};
        poll();
        QVERIFY(m_status->roomOf(ids[0]));

        m_server->status = 500; // the service answers 502
        poll(true);
        m_rig->script({{"path", "/line/video/rooms"}, {"drop", true}, {"times", 1}});
        poll(true);
        QVERIFY(m_status->roomOf(ids[0]));

        m_rig->script({{"path", "/line/video/rooms"}, {"body", R"({"rooms": []})"}, {"times", 1}});
        poll(true);
        QVERIFY(m_status->roomsKnown());
        QVERIFY(!m_status->roomOf(ids[0]));
        QVERIFY(m_log.isEmpty());
    }

    // Before any reply, the open conversation's own messages tell: this
    // line's start, another line's start, then an end that closes it. Other
    // conversations show nothing; after a reply the service is the truth.
    void fallbackToChatMessages()
    {
        const QStringList ids = makeGroups(2);
        const QString id = ids[0];
        m_a->wait(m_a->chat().open(id));
        QVERIFY(!m_status->roomOf(id));

        m_a->wait(
            m_a->chat().send(QStringLiteral("Started a video room - tap the camera at the top of this chat to join.")));
        auto now = m_status->roomOf(id);
        QVERIFY(now);
        QCOMPARE(now->words, QStringLiteral("You started it"));
        QVERIFY(now->since);
        QCOMPARE(m_status->bannerLine(id), QStringLiteral("You started it · started just now"));
        QVERIFY(!m_status->roomOf(ids[1]));

        m_b->wait(m_b->chat().refresh());
        m_b->wait(m_b->chat().send(QStringLiteral("Started a video room"), {std::nullopt, id}));
        m_a->wait(m_a->chat().open(id));
        now = m_status->roomOf(id);
        QVERIFY(now);
        QCOMPARE(now->words, QStringLiteral("Surgery started it"));

        m_b->wait(m_b->chat().send(QStringLiteral("Video room ended · 3 min"), {std::nullopt, id}));
        m_a->wait(m_a->chat().open(id));
        QVERIFY(!m_status->roomOf(id));

        m_b->wait(m_b->chat().send(QStringLiteral("Started a video room"), {std::nullopt, id}));
        m_a->wait(m_a->chat().open(id));
        QVERIFY(m_status->roomOf(id));
        poll(); // no room open on the server
        QVERIFY(!m_status->roomOf(id));
    }
};

QTEST_GUILESS_MAIN(TestRoomStatus)
#include "tst_roomstatus.moc"
