// The long poll on a virtual clock against the reference line service: the
// first wait only fetches a cursor, failures back off 2, 4, 8 s and a
// success starts again at 2 s, no account waits 15 s, chat switched off ends
// the loop, and a stopped loop leaves what it hears alone.

#include "chatrig.h"

#include <QtTest>

using namespace std::chrono_literals;
using namespace tellwick;
using namespace tellwick::testing;

namespace {
const QString Wait = QStringLiteral("wait");
}

class TestChatPoll : public QObject
{
    Q_OBJECT

private:
    TestCa m_ca;
    std::unique_ptr<ChatRig> m_rig;
    std::unique_ptr<Scheduler> m_clock;
    ChatLine *m_line = nullptr;

    // Moves the virtual clock to just before `after` and then onto it: the
    // next wait goes out exactly then.
    bool nextWaitAfter(std::chrono::milliseconds after)
    {
        const qsizetype before = m_line->count(Wait);
        m_clock->advance(after - 1ms);
        QCoreApplication::processEvents();
        if (m_line->count(Wait) != before) {
            qWarning("a wait went out early");
            return false;
        }
        m_clock->advance(1ms);
        return m_line->count(Wait) == before + 1;
    }
    // The last wait came back.
    bool answered() { return QTest::qWaitFor([this] { return m_line->answered.count(Wait) == m_line->count(Wait); }); }

    void script(int status, int times) { m_rig->script(SeedJson{{"path", "/line/chat/wait"}, {"status", status}, {"times", times}}); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void init()
    {
        m_rig = std::make_unique<ChatRig>(m_ca);
        m_clock = Scheduler::manual(QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        m_line = &m_rig->line(QStringLiteral("1001"), m_clock.get());
    }

    void cleanup()
    {
        m_line->chat().dispose();
        m_rig.reset();
    }

    void failuresBackOffAndSuccessResets()
    {
        script(500, 3);
        // Then one that succeeds (served after a moment), then one more failure.
        m_rig->script(SeedJson{{"path", "/line/chat/wait"}, {"delay_ms", 1}, {"times", 1}});
        script(500, 1);
        ChatController &chat = m_line->chat();
        chat.start();
        QCOMPARE(m_line->count(Wait), 1);
        QVERIFY(answered());
        QVERIFY(nextWaitAfter(2s));
        QVERIFY(answered());
        QVERIFY(nextWaitAfter(4s));
        QVERIFY(answered());
        QVERIFY(nextWaitAfter(8s)); // the success: a cursor, then the directory and conversations
        QTRY_COMPARE(m_line->count(Wait), 5);
        QVERIFY(chat.ready());
        QCOMPARE(m_line->asked.mid(3, 4), (QStringList{Wait, "directory", "conversations", Wait}));
        QVERIFY(answered());
        QVERIFY(nextWaitAfter(2s)); // back to 2 s after the success
        // Only the waits after the cursor arrived carry it.
        QVERIFY(!m_line->sentBodies.at(0).contains("cursor"));
        QVERIFY(!m_line->sentBodies.at(3).contains("cursor"));
        QCOMPARE(json::text(m_line->sentBodies.last(), "cursor"), *chat.cursor());
    }

    void noAccountWaitsWithoutBackingOff()
    {
        script(500, 1);
        m_line->chat().start();
        QVERIFY(answered());
        m_line->password.clear();
        QVERIFY(nextWaitAfter(2s)); // no account: nothing reaches the service
        QVERIFY(nextWaitAfter(15s));
        m_line->password = QStringLiteral("rig-1001-Pw");
        script(500, 1);
        QVERIFY(nextWaitAfter(15s));
        QVERIFY(answered());
        QVERIFY(nextWaitAfter(4s)); // the back-off went on from where it was
        QVERIFY(!m_line->chat().ready());
    }

    void switchedOffEndsTheLoopUntilStarted()
    {
        m_rig->script(SeedJson{{"path", "/line/chat/wait"}, {"status", 404}, {"times", 1},
                               {"content_type", "application/json"}, {"body", R"({"error":"not_found"})"}});
        ChatController &chat = m_line->chat();
        QSignalSpy changed(&chat, &ChatController::changed);
        chat.start();
        QTRY_VERIFY(chat.off());
        QVERIFY(changed.size() >= 1);
        m_clock->advance(10min);
        QCoreApplication::processEvents();
        QCOMPARE(m_line->count(Wait), 1);
        chat.start();
        QCOMPARE(m_line->count(Wait), 2);
        // A directory that answers switches it on again.
        m_line->wait(chat.refresh());
        QVERIFY(!chat.off());
    }

    // Quick replies do not make a tight loop: an empty one waits 5 s, and
    // so does a first one without a cursor (each followed by a full reload).
    void quickRepliesArePaced_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("reloads");
        QTest::newRow("no cursor") << R"({"events": []})" << 2;
        QTest::newRow("no events") << R"({"cursor": "0", "events": []})" << 1;
    }
    void quickRepliesArePaced()
    {
        QFETCH(QString, reply);
        QFETCH(int, reloads);
        m_rig->script(SeedJson{{"path", "/line/chat/wait"}, {"content_type", "application/json"},
                               {"body", reply.toStdString()}});
        m_line->chat().start();
        QVERIFY(answered());
        QTRY_COMPARE(m_line->answered.count(QStringLiteral("conversations")), 1);
        QVERIFY(nextWaitAfter(5s));
        QVERIFY(answered());
        QTRY_COMPARE(m_line->answered.count(QStringLiteral("conversations")), reloads);
        QVERIFY(nextWaitAfter(5s));
    }

    // The contacts tab reloads the directory, but not more often than every 30 s.
    void directoryAtMostEvery30s()
    {
        const QString Directory = QStringLiteral("directory");
        ChatController &chat = m_line->chat();
        m_line->wait(chat.refreshLines());
        QCOMPARE(m_line->count(Directory), 1);
        QCOMPARE(chat.lines().size(), 2);
        m_clock->advance(29'999ms);
        m_line->wait(chat.refreshLines());
        QCOMPARE(m_line->count(Directory), 1);
        m_clock->advance(1ms);
        m_line->wait(chat.refreshLines());
        QCOMPARE(m_line->count(Directory), 2);
    }

    void stoppedDuringAWait()
    {
        ChatController &chat = m_line->chat();
        chat.start();
        QTRY_COMPARE(m_line->count(Wait), 2); // the second one is held by the service
        QVERIFY(chat.cursor());
        const QStringList asked = m_line->asked;
        chat.stop();
        QVERIFY(!chat.cursor());

        // Another line starts a conversation and writes: the held wait comes back with both.
        ChatLine &other = m_rig->line(QStringLiteral("1002"));
        const auto id = other.wait(other.chat().openDirect(json::Json(1)));
        QVERIFY(id);
        other.wait(other.chat().send(QStringLiteral("are you there?"), {std::nullopt, *id}));
        QTRY_COMPARE(m_line->answered.count(Wait), 2);
        m_clock->advance(10min);
        QCoreApplication::processEvents();
        QCOMPARE(m_line->asked, asked);
        QVERIFY(chat.conversations().isEmpty());
        QCOMPARE(chat.unreadCount(), 0);
        QVERIFY(m_line->notices.isEmpty());

        // Started again: a cursor-less wait and a full reload.
        chat.start();
        QTRY_COMPARE(chat.conversations().size(), 1);
        QVERIFY(!m_line->sentBodies.at(asked.size()).contains("cursor"));
        QCOMPARE(chat.unreadCount(), 1);
    }

    // A field of a type nobody expected costs that one reply, not the chat:
    // the loop goes on and a later message arrives.
    void oddFieldsCostOneReply_data()
    {
        QTest::addColumn<QString>("message"); // a message of line 1002 in a conversation that is not open
        QTest::newRow("deleted is null") << R"({"id": "m900", "sender_account_id": 2, "body": "odd", "deleted": null})";
        QTest::newRow("deleted is 0") << R"({"id": "m900", "sender_account_id": 2, "body": "odd", "deleted": 0})";
        QTest::newRow("deleted is text") << R"({"id": "m900", "sender_account_id": 2, "body": "odd", "deleted": "no"})";
        QTest::newRow("every field of another type")
            << R"({"id": 900, "sender_account_id": {}, "sender_name": 7, "body": [], "created_at": 1,
                   "deleted": [], "attachment": "file"})";
    }
    void oddFieldsCostOneReply()
    {
        QFETCH(QString, message);
        const std::string reply = R"({"cursor": "0", "events": [{"type": "message", "conversation_id": "c900", "message": )"
                                  + message.toStdString() + "}]}";
        // The first two waits get it: the first only brings a cursor, the
        // second's events are taken.
        m_rig->script(SeedJson{{"path", "/line/chat/wait"}, {"content_type", "application/json"}, {"body", reply},
                               {"times", 2}});
        ChatController &chat = m_line->chat();
        chat.start();
        QTRY_COMPARE(m_line->answered.count(Wait), 2);
        QVERIFY(QTest::qWaitFor([&] {
            m_clock->advance(100ms);
            return m_line->count(Wait) == 3;
        }, 5000));

        ChatLine &other = m_rig->line(QStringLiteral("1002"));
        const auto id = other.wait(other.chat().openDirect(json::Json(1)));
        QVERIFY(id);
        other.wait(other.chat().send(QStringLiteral("still there?"), {std::nullopt, *id}));
        QVERIFY(QTest::qWaitFor([&] {
            m_clock->advance(100ms);
            return !m_line->notices.isEmpty() && m_line->notices.last().value(1) == u"still there?";
        }, 10'000));
        QVERIFY(chat.isRunning());
    }

    // More than one reply may hold gathered while the line was away: asking
    // from the same cursor would fail the same way for ever. The line reloads
    // and goes on from there.
    void backlogLargerThanAReply()
    {
        ChatController &chat = m_line->chat();
        ChatLine &other = m_rig->line(QStringLiteral("1002"));
        const auto id = other.wait(other.chat().openDirect(json::Json(1)));
        QVERIFY(id);
        m_line->api->http().setMaxReplyBytes(16 * 1024);
        chat.start();
        QTRY_COMPARE(m_line->count(Wait), 2); // held by the service
        m_line->wait(chat.open(*id));

        QTest::ignoreMessage(QtWarningMsg, "Chat backlog larger than one reply: reloading the conversations");
        m_rig->control(SeedJson{{"sends", {{"username", "1002"}, {"conversation_id", id->toStdString()}, {"count", 200},
                                           {"body", "backlog"}}}});
        // The held wait brings the first; the next one would bring the rest.
        QVERIFY(QTest::qWaitFor([&] {
            m_clock->advance(100ms);
            return !chat.messages().isEmpty() && chat::bodyOf(chat.messages().last()) == u"backlog 200";
        }, 10'000));

        other.wait(other.chat().send(QStringLiteral("after the backlog"), {std::nullopt, *id}));
        QVERIFY(QTest::qWaitFor([&] {
            m_clock->advance(100ms);
            return chat::bodyOf(chat.messages().last()) == u"after the backlog";
        }, 10'000));
    }
};

QTEST_GUILESS_MAIN(TestChatPoll)
#include "tst_chatpoll.moc"
