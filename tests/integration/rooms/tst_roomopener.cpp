// Opening a conversation's video room as line 1001, through the reference
// line service over TLS: refused while a call is up (no request), each
// refusal's log line and notice, the room screen opened with the server's
// address and a token signed for that room and line, the start message
// posted once, the end message's minutes, one room at a time, and the
// status read again as soon as the screen closes.

#include "roomrig.h"

#include "chat/chatrecords.h"
#include "rooms/roomopener.h"
#include "rooms/roomstatus.h"

#include <QMessageAuthenticationCode>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

const QString NoticeGeneric = QStringLiteral("Could not open the video room. Check the connection and try again.");

SeedJson part(const QByteArray &token, int index)
{
    return SeedJson::parse(
        QByteArray::fromBase64(token.split('.').value(index), QByteArray::Base64UrlEncoding).toStdString(), nullptr,
        false);
}

} // namespace

class TestRoomOpener : public QObject
{
    Q_OBJECT

private:
    using Screen = std::function<QCoro::Task<>(VideoRoomParams)>;

    TestCa m_ca;
    std::unique_ptr<RoomServerStandIn> m_server;
    std::unique_ptr<ChatRig> m_rig;
    std::unique_ptr<Scheduler> m_clock;
    ChatLine *m_a = nullptr; // 1001 "Reception", on the test's clock
    ChatLine *m_b = nullptr; // 1002 "Surgery"
    std::unique_ptr<RoomStatus> m_status;
    std::unique_ptr<RoomOpener> m_opener;
    bool m_callPresent = false;
    QStringList m_log;
    QList<VideoRoomParams> m_shown;
    // What the room screen does while it is shown; by default it closes.
    Screen m_screen;

    void start(bool withRoomServer = true)
    {
        m_server = std::make_unique<RoomServerStandIn>();
        SeedJson seed = roomSeed(*m_server);
        if (!withRoomServer)
            seed.erase("video");
        m_rig = std::make_unique<ChatRig>(m_ca, seed);
        m_clock = Scheduler::manual(QDateTime::currentDateTime());
        m_a = &m_rig->line(QStringLiteral("1001"), m_clock.get());
        m_b = &m_rig->line(QStringLiteral("1002"));
        const auto chat = [this] { return &m_a->chat(); };
        const auto log = [this](const QString &line) { m_log << line; };
        const auto mounted = [] { return true; };
        m_status = std::make_unique<RoomStatus>(
            RoomStatus::Parts{m_clock.get(), requestsOf(*m_a), chat, [] { return true; }, log, mounted});
        m_opener = std::make_unique<RoomOpener>(
            RoomOpener::Parts{requestsOf(*m_a), chat, [this] { return m_callPresent; }, m_status.get(), log, mounted});
        m_opener->setShowScreen([this](VideoRoomParams params) -> QCoro::Task<> {
            m_shown << params;
            if (m_screen)
                co_await m_screen(std::move(params));
        });
    }

    // A group of 1001 and 1002, in 1001's list.
    QString group()
    {
        const auto id = m_a->wait(m_a->chat().createGroup(QStringLiteral("Front desk"), {2}));
        m_a->wait(m_a->chat().refresh());
        return id.value_or(QString());
    }

    QStringList sentBodies()
    {
        QStringList bodies;
        for (const SeedJson &body : received(*m_rig, QStringLiteral("/line/chat/send")))
            bodies << QString::fromStdString(body.value("body", std::string()));
        return bodies;
    }
    int tokenRequests() { return int(received(*m_rig, QStringLiteral("/line/video/token")).size()); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void init()
    {
        m_callPresent = false;
        m_log.clear();
        m_shown.clear();
        m_screen = nullptr;
    }

    void cleanup()
    {
        m_opener.reset();
        m_status.reset();
        m_rig.reset();
        m_clock.reset();
        m_server.reset();
    }

    // A call in any state keeps the room closed, without asking the service.
    void refusedDuringACall()
    {
        start();
        const QString id = group();
        m_callPresent = true;
        QCoro::waitFor(m_opener->open(id, QStringLiteral("Front desk")));
        QCOMPARE(m_opener->notice(), QStringLiteral("Finish the call first, then open the video room."));
        QCOMPARE(m_log, QStringList{QStringLiteral("Video room not opened: a call is in progress")});
        QCOMPARE(tokenRequests(), 0);
        QVERIFY(m_shown.isEmpty());
        m_opener->dismissNotice();
        QCOMPARE(m_opener->notice(), QString());
    }

    // What the line sees when the service does not hand out a room.
    void refusals_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("notice");
        QTest::newRow("a reply without a token") << "no token"
                                                 << "Video room not opened: no reply " << NoticeGeneric;
        QTest::newRow("not in the conversation")
            << "not member"
            << "Video room not opened: 403 not_member"
            << "You are no longer in this chat, so you cannot join its video room.";
        QTest::newRow("a room name the service refuses") << "bad room"
                                                         << "Video room not opened: 400 bad_room"
                                                         << "That room name is not allowed.";
        QTest::newRow("no room server") << "no server"
                                        << "Video room not opened: 503 video_unavailable"
                                        << "Video rooms are not available yet.";
        QTest::newRow("another business's room") << "other business"
                                                 << "Video room not opened: 403 other_business"
                                                 << "This video room belongs to another business.";
        QTest::newRow("service unreachable") << "dropped"
                                             << "Video room not opened: 0 " << NoticeGeneric;
        QTest::newRow("a room server in the clear elsewhere")
            << "plain url"
            << "Video room not opened: the room server's address is not a secure one" << NoticeGeneric;
    }
    void refusals()
    {
        QFETCH(QString, how);
        QFETCH(QString, logLine);
        QFETCH(QString, notice);
        start(how != u"no server");
        QString id = group();
        if (how == u"no token")
            m_rig->script({{"path", "/line/video/token"}, {"body", SeedJson{{"url", "ws://127.0.0.1:7880"}}.dump()}});
        if (how == u"not member") {
            const auto theirs = m_b->wait(m_b->chat().createGroup(QStringLiteral("Surgery only"), {3}));
            QVERIFY(theirs);
            id = *theirs;
        }
        if (how == u"bad room")
            id = QStringLiteral("front desk!");
        if (how == u"other business")
            m_rig->script({{"path", "/line/video/token"}, {"status", 403}, {"body", R"({"error":"other_business"})"}});
        if (how == u"dropped")
            m_rig->script({{"path", "/line/video/token"}, {"drop", true}});
        if (how == u"plain url")
            m_rig->script(
                {{"path", "/line/video/token"}, {"body", SeedJson{{"url", "ws://rooms.example.com"}, {"token", "t"}}.dump()}});

        QCoro::waitFor(m_opener->open(id, QStringLiteral("Front desk")));
        QCOMPARE(m_log, QStringList{logLine});
        QCOMPARE(m_opener->notice(), notice);
        QVERIFY(m_shown.isEmpty());
        QVERIFY(!m_opener->busy());
    }

    // The screen gets the room server's address and a token for this room
    // and this line, signed with the server's secret; the start message goes
    // once however often the screen reports a first arrival; the end message
    // names the minutes; the status is read again as soon as the screen closes.
    void opensTheRoom()
    {
        start();
        const QString id = group();
        QCoro::waitFor(m_status->pollRooms());
        m_screen = [](VideoRoomParams params) -> QCoro::Task<> {
            params.log(QStringLiteral("Video room joined: Front desk (first in)"));
            params.onFirstIn();
            params.onFirstIn();
            params.onLastOut(89s);
            params.onLastOut(89s);
            co_return;
        };
        QCoro::waitFor(m_opener->open(id, QStringLiteral("Front desk")));

        QCOMPARE(m_shown.size(), 1);
        const VideoRoomParams &params = m_shown[0];
        QCOMPARE(params.url, m_server->wsUrl());
        QCOMPARE(params.title, QStringLiteral("Front desk"));
        const QByteArray token = params.token.toUtf8();
        QCOMPARE(part(token, 0), SeedJson::parse(R"({"alg": "HS256", "typ": "JWT"})"));
        const SeedJson claims = part(token, 1);
        QCOMPARE(claims.value("iss", std::string()), RoomApiKey.toStdString());
        QCOMPARE(claims.value("sub", std::string()), std::string("1001"));
        QCOMPARE(claims.value("name", std::string()), std::string("Reception"));
        QCOMPARE(claims["video"], (SeedJson{{"roomJoin", true}, {"room", id.toStdString()}}));
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QVERIFY(claims.value("nbf", qint64(0)) <= now + 5 && claims.value("exp", qint64(0)) > now + 3600);
        const QByteArray signedPart = token.left(token.lastIndexOf('.'));
        QCOMPARE(QByteArray::fromBase64(token.split('.').value(2), QByteArray::Base64UrlEncoding),
                 QMessageAuthenticationCode::hash(signedPart, RoomApiSecret, QCryptographicHash::Sha256));

        QVERIFY(QTest::qWaitFor([&] { return sentBodies().size() == 2; }, 5000));
        QCOMPARE(sentBodies(),
                 (QStringList{QStringLiteral("Started a video room - tap the camera at the top of this "
                                                           "chat to join."),
                                             QStringLiteral("Video room ended · 1 min")}));
        QCOMPARE(m_log, QStringList{QStringLiteral("Video room joined: Front desk (first in)")});
        // Forced: the poll before the room was moments ago.
        QCOMPARE(int(received(*m_rig, QStringLiteral("/line/video/rooms")).size()), 2);
    }

    // The minutes of the end message: this line's time in the room, or,
    // when the conversation is open and its start message is at hand, the
    // time since that message.
    void endMessage_data()
    {
        QTest::addColumn<int>("stayS");
        QTest::addColumn<bool>("startShown");
        QTest::addColumn<QString>("message");
        QTest::newRow("10 s") << 10 << false << "Video room ended · 1 min";
        QTest::newRow("89 s") << 89 << false << "Video room ended · 1 min";
        QTest::newRow("90 s") << 90 << false << "Video room ended · 2 min";
        QTest::newRow("started 12 min ago by another line") << 30 << true << "Video room ended · 12 min";
    }
    void endMessage()
    {
        QFETCH(int, stayS);
        QFETCH(bool, startShown);
        QFETCH(QString, message);
        start();
        const QString id = group();
        if (startShown) {
            m_b->wait(m_b->chat().refresh());
            m_b->wait(m_b->chat().send(QStringLiteral("Started a video room"), {std::nullopt, id}));
            m_a->wait(m_a->chat().open(id));
            m_clock->advance(12min);
        }
        m_screen = [stayS](VideoRoomParams params) -> QCoro::Task<> {
            params.onLastOut(std::chrono::seconds(stayS));
            co_return;
        };
        QCoro::waitFor(m_opener->open(id, QStringLiteral("Front desk")));
        QVERIFY(QTest::qWaitFor([&] { return sentBodies().contains(message); }, 5000));
        QCOMPARE(sentBodies().last(), message);
    }

    // While a room is being opened or shown, another press opens nothing.
    void oneRoomAtATime()
    {
        start();
        const QString id = group();
        m_screen = [this](VideoRoomParams) -> QCoro::Task<> { co_await m_clock->sleep(1s); };
        QCoro::Task<> first = m_opener->open(id, QStringLiteral("Front desk"));
        QVERIFY(QTest::qWaitFor([&] { return m_shown.size() == 1; }, 5000));
        QVERIFY(m_opener->busy());
        QCoro::waitFor(m_opener->open(id, QStringLiteral("Front desk")));
        m_clock->advance(1s);
        QCoro::waitFor(std::move(first));
        QVERIFY(!m_opener->busy());
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(tokenRequests(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRoomOpener)
#include "tst_roomopener.moc"
