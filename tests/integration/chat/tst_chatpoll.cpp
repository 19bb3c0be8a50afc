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
};

QTEST_GUILESS_MAIN(TestChatPoll)
#include "tst_chatpoll.moc"
