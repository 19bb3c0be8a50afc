// Two lines of one business chatting through the reference line service
// over TLS: a message from pending bubble to the other line's long poll,
// deleting for everyone and for this line, clearing, leaving a group and
// starting a direct chat.

#include "chatrig.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using chat::textOf;

namespace {

// The bodies of a line's messages, oldest first; a deleted one as
// "(deleted)", a pending or failed one with its state.
QStringList shown(const ChatController &c)
{
    QStringList out;
    for (const json::Json &m : c.messages()) {
        QString text = m.value("deleted", false) == true ? QStringLiteral("(deleted)") : chat::bodyOf(m);
        if (m.contains("_state"))
            text += u' ' + textOf(m, "_state");
        out << text;
    }
    return out;
}

} // namespace

class TestChatLines : public QObject
{
    Q_OBJECT

private:
    TestCa m_ca;
    std::unique_ptr<ChatRig> m_rig;
    ChatLine *m_a = nullptr; // 1001 "Reception", account 1
    ChatLine *m_b = nullptr; // 1002 "Surgery", account 2

    // Both lines polling, each with its cursor and its first directory.
    void startBoth()
    {
        m_a->chat().start();
        QTRY_VERIFY(m_a->chat().ready());
        m_b->chat().start();
        QTRY_VERIFY(m_b->chat().ready());
        QTRY_VERIFY(m_a->chat().cursor() && m_b->chat().cursor());
    }

    // A group of both lines, open on both.
    QString openGroup(const QString &title)
    {
        const auto id = m_a->wait(m_a->chat().createGroup(title, {2}));
        if (!id)
            return {};
        m_a->wait(m_a->chat().open(*id));
        m_b->wait(m_b->chat().open(*id));
        return *id;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void init()
    {
        m_rig = std::make_unique<ChatRig>(m_ca);
        m_a = &m_rig->line(QStringLiteral("1001"));
        m_b = &m_rig->line(QStringLiteral("1002"));
        startBoth();
    }

    void cleanup()
    {
        m_a->chat().dispose();
        m_b->chat().dispose();
        m_rig.reset();
    }

    // The sender sees a pending bubble that the service's copy replaces by
    // its client id; the other line hears of it through the long poll it
    // holds open, counts it unread and is told once.
    void messageReachesTheOtherLine_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QStringList>("notice"); // title, text
        QTest::newRow("direct") << false << QStringList{"Reception", "Hello there"};
        QTest::newRow("group") << true << QStringList{"Front desk", "Reception: Hello there"};
    }
    void messageReachesTheOtherLine()
    {
        QFETCH(bool, group);
        QFETCH(QStringList, notice);
        ChatController &a = m_a->chat();
        const auto id = group ? m_a->wait(a.createGroup(QStringLiteral("Front desk"), {2}))
                              : m_a->wait(a.openDirect(json::Json(2)));
        QVERIFY(id);
        m_a->wait(a.open(*id));
        // Line 1002 hears of the new conversation first; then it waits again.
        QTRY_COMPARE(m_b->chat().conversations().size(), 1);
        const qsizetype waitsBefore = m_b->count(QStringLiteral("wait"));
        QTRY_VERIFY(m_b->answered.count(QStringLiteral("wait")) < m_b->count(QStringLiteral("wait")));
        QTRY_VERIFY(m_a->answered.count(QStringLiteral("wait")) < m_a->count(QStringLiteral("wait")));
        const qsizetype waitsOfA = m_a->count(QStringLiteral("wait"));

        QCoro::Task<> sending = a.send(QStringLiteral("  Hello there "));
        QCOMPARE(shown(a), QStringList{"Hello there sending"});
        const QString clientId = textOf(a.messages().first(), "client_id");
        m_a->wait(std::move(sending));
        QCOMPARE(shown(a), QStringList{"Hello there"});
        QCOMPARE(textOf(a.messages().first(), "client_id"), clientId);
        QVERIFY(!textOf(a.messages().first(), "id").isEmpty());

        QTRY_COMPARE(m_b->notices.size(), 1);
        QCOMPARE(m_b->notices.first(), (QStringList{notice.at(0), notice.at(1), *id}));
        QTRY_COMPARE(m_b->chat().unreadCount(), 1);
        // The event came back on the wait that was already open.
        QVERIFY(m_b->count(QStringLiteral("wait")) <= waitsBefore + 1);

        // The sender's own copy of the event does not add a second bubble.
        QTRY_VERIFY(m_a->count(QStringLiteral("wait")) > waitsOfA);
        QCOMPARE(shown(a), QStringList{"Hello there"});
        QCOMPARE(m_a->notices.size(), 0);

        // Opening it on the chat tab reads it.
        m_b->chat().setChatVisible(true);
        m_b->wait(m_b->chat().open(*id));
        QTRY_COMPARE(m_b->chat().unreadCount(), 0);
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("bySender");
        QTest::addColumn<bool>("forEveryone");
        QTest::addColumn<QString>("reply");    // a scripted reply to the delete; empty: the service's own
        QTest::addColumn<QString>("onSender");  // what the sender shows afterwards
        QTest::addColumn<QString>("onOther");   // what the other line shows afterwards
        QTest::addColumn<QString>("problem");
        QTest::newRow("for everyone") << true << true << "" << "(deleted)" << "(deleted)" << "";
        QTest::newRow("for me") << true << false << "" << "" << "note" << "";
        QTest::newRow("for me on the other line") << false << false << "" << "note" << "" << "";
        QTest::newRow("refused: put back") << true << true << R"({"status": 403})" << "note" << "note"
                                           << "This line cannot use chat.";
        QTest::newRow("not the sender") << false << true << "" << "note" << "note"
                                        << "You can only delete your own messages for everyone.";
        QTest::newRow("already gone counts as done")
            << true << true << "{\"status\": 404, \"body\": \"{\\\"error\\\":\\\"not_found\\\"}\"}" << "(deleted)" << "note" << "";
        QTest::newRow("older service") << true << true << R"({"status": 404})" << "note" << "note"
                                       << "You cannot delete messages yet. It comes with a server update.";
    }
    void deleting()
    {
        QFETCH(bool, bySender);
        QFETCH(bool, forEveryone);
        QFETCH(QString, reply);
        QFETCH(QString, onSender);
        QFETCH(QString, onOther);
        QFETCH(QString, problem);
        const QString id = openGroup(QStringLiteral("Deleting"));
        QVERIFY(!id.isEmpty());
        m_a->wait(m_a->chat().send(QStringLiteral("note")));
        QTRY_COMPARE(shown(m_b->chat()), QStringList{"note"});

        if (!reply.isEmpty()) {
            SeedJson script = SeedJson::parse(reply.toStdString());
            script["path"] = "/line/chat/delete";
            script["content_type"] = "application/json";
            script["times"] = 1;
            m_rig->script(script);
        }
        ChatLine &deleter = bySender ? *m_a : *m_b;
        ChatLine &other = bySender ? *m_b : *m_a;
        const json::Json message = deleter.chat().messages().first();
        const std::optional<QString> result = deleter.wait(deleter.chat().deleteMessage(message, forEveryone));
        QCOMPARE(result.value_or(QString()), problem);
        QCOMPARE(deleter.chat().problem().value_or(QString()), problem);

        const auto expect = [](const QString &text) { return text.isEmpty() ? QStringList() : QStringList{text}; };
        QTRY_COMPARE(shown(deleter.chat()), expect(bySender ? onSender : onOther));
        QTRY_COMPARE(shown(other.chat()), expect(bySender ? onOther : onSender));
    }

    // Clearing keeps what came later and what is still this device's own.
    void clearingKeepsNewerAndPending()
    {
        const QString id = openGroup(QStringLiteral("Clearing"));
        QVERIFY(!id.isEmpty());
        ChatController &a = m_a->chat();
        m_b->wait(m_b->chat().send(QStringLiteral("older")));
        QTRY_COMPARE(shown(a), QStringList{"older"});
        m_rig->script(SeedJson{{"path", "/line/chat/send"}, {"status", 503}, {"times", 1}});
        m_a->wait(a.send(QStringLiteral("mine")));
        QCOMPARE(shown(a), (QStringList{"older", "mine failed"}));
        QCOMPARE(textOf(a.messages().last(), "_why"), QStringLiteral("Chat is not reachable right now."));

        QCOMPARE(m_a->wait(a.clearChat(id)), std::nullopt);
        QCOMPARE(shown(a), QStringList{"mine failed"});
        m_b->wait(m_b->chat().send(QStringLiteral("newer")));
        QTRY_COMPARE(shown(a), (QStringList{"mine failed", "newer"}));
        QCOMPARE(shown(m_b->chat()), (QStringList{"older", "newer"})); // cleared for line 1001 only

        // Opened again, only the newer one comes from the service.
        m_a->wait(a.open(id));
        QCOMPARE(shown(a), QStringList{"newer"});

        // A failed one goes again with its client id and is not doubled.
        m_rig->script(SeedJson{{"path", "/line/chat/send"}, {"status", 503}, {"times", 1}});
        m_a->wait(a.send(QStringLiteral("again")));
        const json::Json failed = a.messages().last();
        m_a->wait(a.send(QString(), {failed, std::nullopt}));
        QCOMPARE(shown(a), (QStringList{"newer", "again"}));
        QCOMPARE(textOf(a.messages().last(), "client_id"), textOf(failed, "client_id"));
    }

    void leavingAndDirectChats()
    {
        ChatController &a = m_a->chat();
        const QString id = openGroup(QStringLiteral("Leaving"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(a.openId(), id);
        QVERIFY(m_a->wait(a.leave(id)));
        QCOMPARE(a.openId(), QString());
        QVERIFY(a.messages().isEmpty());
        QVERIFY(!a.lookups().conversation(id));
        QTRY_COMPARE(m_b->chat().memberCount(id), 1);

        const auto first = m_a->wait(a.openDirect(json::Json(2)));
        const auto second = m_a->wait(a.openDirect(json::Json("2")));
        QVERIFY(first);
        QCOMPARE(second, first);
        const auto fromTheOtherSide = m_b->wait(m_b->chat().openDirect(json::Json(1)));
        QCOMPARE(fromTheOtherSide, first);
        QCOMPARE(a.kindOf(*first), QStringLiteral("direct"));
        QCOMPARE(a.otherOf(*first), std::optional<qint64>(2));
        QCOMPARE(a.titleFor(*first), QStringLiteral("Surgery"));

        // Unknown lines start nothing and say why.
        QCOMPARE(m_a->wait(a.openDirect(json::Json(99))), std::nullopt);
        QCOMPARE(a.problem().value_or(QString()), QStringLiteral("Something went wrong (HTTP 404)."));
    }

    // Pages of 50, newest first from the service, oldest first on screen;
    // an older page goes before what is loaded.
    void olderPages()
    {
        ChatController &a = m_a->chat();
        const auto id = m_a->wait(a.openDirect(json::Json(2)));
        QVERIFY(id);
        for (int i = 1; i <= 52; ++i)
            m_b->wait(m_b->chat().send(QString::number(i), {std::nullopt, *id}));
        m_a->wait(a.open(*id));
        QCOMPARE(a.messages().size(), 50);
        QCOMPARE(chat::bodyOf(a.messages().first()), QStringLiteral("3"));
        QCOMPARE(chat::bodyOf(a.messages().last()), QStringLiteral("52"));
        QVERIFY(a.hasMore());

        const QString Messages = QStringLiteral("messages");
        const qsizetype pages = m_a->count(Messages);
        m_a->wait(a.loadOlder());
        QCOMPARE(m_a->count(Messages), pages + 1);
        QCOMPARE(m_a->sentBodies.at(m_a->asked.lastIndexOf(Messages))["before_id"], a.messages().at(2)["id"]);
        QCOMPARE(a.messages().size(), 52);
        QStringList order;
        for (const json::Json &m : a.messages().mid(0, 4))
            order << chat::bodyOf(m);
        QCOMPARE(order, (QStringList{"1", "2", "3", "4"}));
        QVERIFY(!a.hasMore());
        m_a->wait(a.loadOlder()); // nothing more to ask for
        QCOMPARE(m_a->count(Messages), pages + 1);
    }

    // Presence changes arrive as events and change only the directory.
    void presence()
    {
        ChatController &a = m_a->chat();
        QTRY_COMPARE(a.presenceOf(2).value_or(QString()), QStringLiteral("online"));
        const qsizetype reloads = m_a->count(QStringLiteral("conversations"));
        m_rig->control(SeedJson{{"presence", {{"username", "1003"}, {"state", "busy"}}}});
        QTRY_COMPARE(a.presenceOf(3).value_or(QString()), QStringLiteral("busy"));
        QCOMPARE(m_a->count(QStringLiteral("conversations")), reloads);
    }

    // Without an account nothing is sent and the send says so.
    void signedOut()
    {
        ChatController &a = m_a->chat();
        const auto id = m_a->wait(a.openDirect(json::Json(2)));
        QVERIFY(id);
        m_a->wait(a.open(*id));
        m_a->password.clear();
        const qsizetype sends = m_rig->service.log().count(QStringLiteral("/line/chat/send"));
        m_a->wait(a.send(QStringLiteral("hi")));
        QCOMPARE(shown(a), QStringList{"hi failed"});
        QCOMPARE(textOf(a.messages().first(), "_why"), QStringLiteral("Sign in to send."));
        QCOMPARE(m_a->wait(a.clearChat(*id)), std::optional<QString>(QStringLiteral("Sign in to clear chats.")));
        QVERIFY(!m_a->wait(a.leave(*id)));
        QCOMPARE(m_rig->service.log().count(QStringLiteral("/line/chat/send")), sends);

        // Signed in again, tapping the bubble sends it.
        m_a->password = QStringLiteral("rig-1001-Pw");
        m_a->wait(a.send(QString(), {a.messages().first(), std::nullopt}));
        QCOMPARE(shown(a), QStringList{"hi"});
    }
};

QTEST_GUILESS_MAIN(TestChatLines)
#include "tst_chatlines.moc"
