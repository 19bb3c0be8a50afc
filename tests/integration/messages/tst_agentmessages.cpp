// The agent's messages against the reference line service: what a load
// shows and counts, the seen mark sent once, deletions put back when the
// service keeps them, and clearing with its question.

#include "../service/linerig.h"
#include "messageseed.h"

#include "messages/agentmessages.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// The base LineRig is built first, so *api, clock and the log and mount hooks exist before
// AgentMessages takes them. An empty nameFor means no contact lookup.
struct MessagesRig : LineRig {
    MessagesRig(const TestCa &ca, const SeedJson &seed, NameLookup nameFor = {})
        : LineRig(ca, seed),
          messages(*api, clock, std::move(nameFor), logWriter(), mountedCheck())
    {}

    // Gives the ids in row order, so comparisons also check ordering.
    QStringList ids()
    {
        QStringList out;
        for (const MessageTile &t : messages.model()->rows())
            out << t.id;
        return out;
    }

    AgentMessages messages;
};

} // namespace

// m_ca is made once in initTestCase and shared by every rig in the later tests.
class TestAgentMessages : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    // Every rig needs the CA, so a failure here stops the run before any test.
    void initTestCase() { QVERIFY(m_ca.make()); }

    // The badge counts the unseen; a tap marks one seen here and on the
    // service, once.
    void loadAndSeen()
    {
        MessagesRig rig(m_ca, seedWith(threeMessages()));
        rig.wait(rig.messages.refreshMessages());
        // Rows keep the order the service returned.
        QCOMPARE(rig.ids(), QStringList({"41", "42", "43"}));
        // 41 and 43 have a null seen_at, so two are unseen.
        QCOMPARE(rig.messages.unreadMessages(), 2);
        QVERIFY(!rig.messages.messagesError());
        // The first request to /line/messages carried limit 100. value() yields 0 if the field was
        // absent.
        QCOMPARE(rig.received(QStringLiteral("/line/messages")).value(0).value("limit", 0), 100);

        // Row index 2 is message 43, checked on the next lines.
        rig.wait(rig.messages.markMessageSeen(QStringLiteral("43")));
        QCOMPARE(rig.messages.unreadMessages(), 1);
        QVERIFY(!rig.messages.model()->rows().at(2).unseen);
        // A repeat mark on 43, a mark on the already-seen 42, and an empty id must each send
        // nothing and leave the count at 1.
        rig.wait(rig.messages.markMessageSeen(QStringLiteral("43")));
        rig.wait(rig.messages.markMessageSeen(QStringLiteral("42")));
        rig.wait(rig.messages.markMessageSeen(QString()));
        QCOMPARE(rig.messages.unreadMessages(), 1);
        // Only one seen request reached the service for 43, despite two calls.
        QCOMPARE(rig.received(QStringLiteral("/line/messages/43/seen")).size(), 1);
        QVERIFY(rig.received(QStringLiteral("/line/messages/42/seen")).isEmpty());
        // The mark is the service's too: a reload keeps it.
        rig.wait(rig.messages.refreshMessages());
        QCOMPARE(rig.messages.unreadMessages(), 1);
    }

    // A load that fails keeps the list; only a load the user asked for says so.
    void failedLoad_data()
    {
        // quiet is true for a background load, which is expected to report no error text.
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<QString>("failure"); // "unreachable", "refused"
        QTest::addColumn<QString>("error");

        // This is the only error text a failed load shows, and only when not quiet.
        const QString text = QStringLiteral("Could not load messages just now.");
        QTest::newRow("offline, opened") << false << "unreachable" << text;
        QTest::newRow("offline, foreground") << true << "unreachable"
                                             << "";
        QTest::newRow("refused, opened") << false << "refused" << text;
        QTest::newRow("refused, foreground") << true << "refused"
                                             << "";
    }
    void failedLoad()
    {
        QFETCH(bool, quiet);
        QFETCH(QString, failure);
        QFETCH(QString, error);

        // The first load succeeds, so there is a list the failed one must keep.
        MessagesRig rig(m_ca, seedWith(threeMessages()));
        rig.wait(rig.messages.refreshMessages());
        // The log is captured before the failure so only new lines are compared.
        const QStringList before = rig.logged();
        // unreachable stops the service entirely; refused keeps it running but sends a wrong
        // password.
        if (failure == u"unreachable")
            rig.service.stop();
        else
            rig.password = QStringLiteral("wrong");
        rig.wait(rig.messages.refreshMessages(quiet));

        QCOMPARE(rig.messages.messagesErrorText(), error);
        // The earlier rows and their unseen count of 2 survive the failure.
        QCOMPARE(rig.ids(), QStringList({"41", "42", "43"}));
        QCOMPARE(rig.messages.unreadMessages(), 2);
        // The loading flag is cleared after a failure too.
        QVERIFY(!rig.messages.loadingMessages());
        // A quiet load writes nothing to the log either.
        QCOMPARE(rig.logged().size() > before.size(), !quiet);
    }

    // Only object elements are messages; a reply without a list empties it.
    void oddLists_data()
    {
        // Each row gives a raw reply body and the ids and unseen count expected from it.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("unread");

        // A reply with no messages key leaves an empty list, replacing the three seeded ones.
        QTest::newRow("no list") << R"({})" << QStringList() << 0;
        QTest::newRow("null list") << R"({"messages":null})" << QStringList() << 0;
        // Only the two objects become rows. Numeric id 5 becomes "5". "a" has no seen_at, so it is
        // the single unseen one.
        QTest::newRow("mixed elements") << R"({"messages":[7,"x",null,{"id":"a"},{"id":5,"seen_at":"2026-12-01"},[]]})"
                                        << QStringList({"a", "5"}) << 1;
    }
    void oddLists()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, ids);
        QFETCH(int, unread);

        // The scripted entry answers POST /line/messages with this exact body in place of the
        // seeded messages.
        SeedJson seed = seedWith(threeMessages());
        seed["scripted"] = SeedJson::array(
            {{{"method", "POST"}, {"path", "/line/messages"}, {"status", 200}, {"body", reply.toStdString()}}});
        MessagesRig rig(m_ca, seed);
        rig.wait(rig.messages.refreshMessages());
        QCOMPARE(rig.ids(), ids);
        QCOMPARE(rig.messages.unreadMessages(), unread);
    }

    // What a tile shows from a record.
    void tiles_data()
    {
        // Each row gives one record's JSON and the title, time text, number and flags its tile
        // should show.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("urgent");
        QTest::addColumn<bool>("ringBack");

        // The phone book's 087 123 4567 matches +353 87 123 4567, and the contact name wins over
        // the given name. The record is a day before now (17 Dec, 10:00), hence Yesterday 09:12.
        QTest::newRow("number in the phone book")
            << R"({"caller_number":"+353 87 123 4567","caller_name":"Sean","created_at":"2026-12-16T09:12:00"})"
            << "Ada Lovelace"
            << "Yesterday 09:12"
            << "+353 87 123 4567" << false << false;
        // The given name is trimmed with its accent kept. Without created_at the time text is
        // empty, and promised_callback true sets ringBack.
        QTest::newRow("number and a name given")
            << R"({"caller_number":"0861110000","caller_name":"  Seán Murphy ","promised_callback":true})"
            << "Seán Murphy"
            << ""
            << "0861110000" << false << true;
        // An empty name falls back to the number as title.
        QTest::newRow("number only") << R"({"caller_number":"0861110000","caller_name":""})"
                                     << "0861110000"
                                     << ""
                                     << "0861110000" << false << false;
        // With neither number nor name the title is Someone, and URGENT in capitals still counts
        // as urgent.
        QTest::newRow("neither number nor name") << R"({"caller_number":"","urgency":"URGENT"})"
                                                 << "Someone"
                                                 << ""
                                                 << "" << true << false;
        // A null number gives an empty one, and a numeric id does not disturb the tile.
        QTest::newRow("name only, numbers as numbers") << R"({"caller_number":null,"caller_name":"Nora","id":9})"
                                                       << "Nora"
                                                       << ""
                                                       << "" << false << false;
        // An unparseable created_at gives an empty time text instead of failing.
        QTest::newRow("not a date") << R"({"caller_name":"Nora","created_at":"last Tuesday"})"
                                    << "Nora"
                                    << ""
                                    << "" << false << false;
        // The string "true" is not a boolean, so there is no ringBack. "urgent " with a trailing
        // space is not urgent.
        QTest::newRow("callback promised as text")
            << R"({"caller_name":"Nora","promised_callback":"true","urgency":"urgent "})"
            << "Nora"
            << ""
            << "" << false << false;
    }
    void tiles()
    {
        QFETCH(QString, record);
        QFETCH(QString, title);
        QFETCH(QString, when);
        QFETCH(QString, number);
        QFETCH(bool, urgent);
        QFETCH(bool, ringBack);

        // The book holds one contact, and contactNameFor compares the asked number against it.
        const NameLookup book = [](const QString &n) -> std::optional<QString> {
            return contactNameFor(n, {{QStringLiteral("Ada Lovelace"), QStringLiteral("087 123 4567")}});
        };
        // A fixed now makes the relative time text repeatable.
        const QDateTime now(QDate(2026, 12, 17), QTime(10, 0));
        // The dereference relies on every row's record being valid JSON.
        const MessageTile tile = messages::tileFor(*json::parse(record), book, now);
        QCOMPARE(tile.title, title);
        QCOMPARE(tile.when, when);
        QCOMPARE(tile.callerNumber, number);
        QCOMPARE(tile.urgent, urgent);
        QCOMPARE(tile.ringBack, ringBack);
    }
    // A deletion shows at once; one the service did not take comes back
    // where it was, counted again when it was unseen.
    void deletion_data()
    {
        // Each row gives the id to delete, how the service fails (if at all), and the rows, unseen
        // count and error expected afterwards.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("failure"); // "", "unreachable", "refused"
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("unread");
        QTest::addColumn<QString>("error");

        // This is the error text for any deletion the service did not take.
        const QString text = QStringLiteral("Could not delete that one just now.");
        QTest::newRow("unseen, taken") << "41"
                                       << "" << QStringList({"42", "43"}) << 1 << "";
        QTest::newRow("seen, taken") << "42"
                                     << "" << QStringList({"41", "43"}) << 2 << "";
        QTest::newRow("unseen, offline") << "41"
                                         << "unreachable" << QStringList({"41", "42", "43"}) << 2 << text;
        QTest::newRow("seen, refused") << "42"
                                       << "refused" << QStringList({"41", "42", "43"}) << 2 << text;
        QTest::newRow("last, offline") << "43"
                                       << "unreachable" << QStringList({"41", "42", "43"}) << 2 << text;
        // An unknown id changes nothing and reports no error.
        QTest::newRow("unknown id") << "99"
                                    << "" << QStringList({"41", "42", "43"}) << 2 << "";
    }
    void deletion()
    {
        QFETCH(QString, id);
        QFETCH(QString, failure);
        QFETCH(QStringList, ids);
        QFETCH(int, unread);
        QFETCH(QString, error);

        MessagesRig rig(m_ca, seedWith(threeMessages()));
        rig.wait(rig.messages.refreshMessages());
        if (failure == u"unreachable")
            rig.service.stop();
        if (failure == u"refused")
            rig.password = QStringLiteral("wrong");
        // The task is not awaited yet, so the list can be checked before the service replies.
        auto task = rig.messages.deleteMessage(id);
        // Gone from the screen before the service answers.
        if (ids.size() < 3 || !failure.isEmpty())
            QVERIFY(!rig.ids().contains(id));
        // From here on the service has replied.
        rig.wait(std::move(task));

        QCOMPARE(rig.ids(), ids);
        QCOMPARE(rig.messages.unreadMessages(), unread);
        QCOMPARE(rig.messages.messagesErrorText(), error);
        // Only for a deletion the service took: the request body's ids held just this id as a
        // string array. A reload confirms the service no longer has it.
        if (failure.isEmpty() && ids.size() < 3) {
            QCOMPARE(rig.received(QStringLiteral("/line/messages/delete")).value(0).value("ids", SeedJson()),
                                  SeedJson::array({id.toStdString()}));
            rig.wait(rig.messages.refreshMessages());
            QCOMPARE(rig.ids(), ids);
        }
    }

    // The only message deleted while offline comes back, and on the badge.
    void onlyMessageBack()
    {
        // Message 7 is the single seeded message and is unseen.
        MessagesRig rig(m_ca, seedWith(SeedJson::array({message(7, nullptr)})));
        rig.wait(rig.messages.refreshMessages());
        rig.service.stop();
        auto task = rig.messages.deleteMessage(QStringLiteral("7"));
        // Before the reply the list is already empty and the badge is 0.
        QVERIFY(rig.messages.empty());
        QCOMPARE(rig.messages.unreadMessages(), 0);
        rig.wait(std::move(task));
        // After the failed reply, 7 is back and counted as unseen again.
        QCOMPARE(rig.ids(), QStringList({"7"}));
        QCOMPARE(rig.messages.unreadMessages(), 1);
        QCOMPARE(rig.messages.messagesErrorText(), QStringLiteral("Could not delete that one just now."));
    }

    // "Clear" asks about the message or all of them, and empties the list
    // only when the service did.
    void clearing_data()
    {
        // Each row gives how many messages are seeded, whether the service is stopped before
        // clearing, and how the question names them.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("which");

        QTest::newRow("one") << 1 << false << "the message";
        QTest::newRow("five") << 5 << false << "all 5 messages";
        QTest::newRow("five, offline") << 5 << true << "all 5 messages";
    }
    void clearing()
    {
        QFETCH(int, count);
        QFETCH(bool, offline);
        QFETCH(QString, which);

        SeedJson list = SeedJson::array();
        // Odd ids are unseen and even ids are seen.
        for (int i = 1; i <= count; ++i)
            list.push_back(message(i, i % 2 ? nullptr : "2026-12-16T10:00:00Z"));
        MessagesRig rig(m_ca, seedWith(list));
        rig.wait(rig.messages.refreshMessages());
        // The question is read before clearing, so which reflects the seeded count.
        QCOMPARE(
            rig.messages.clearQuestion(),
            QStringLiteral("This removes ") + which
                           + QStringLiteral(" for the whole business, not just this phone. The caller details and what "
                                      "they said are deleted and cannot be brought back."));
        if (offline)
            rig.service.stop();
        rig.wait(rig.messages.clearAllMessages());

        // Offline, the rows stay, an error shows, and nothing is logged as cleared.
        if (offline) {
            QCOMPARE(rig.messages.messagesErrorText(), QStringLiteral("Could not clear them just now."));
            QCOMPARE(rig.ids().size(), count);
            QVERIFY(!rig.logged().contains(QStringLiteral("Messages cleared")));
            return;
        }
        QVERIFY(rig.messages.empty());
        QCOMPARE(rig.messages.unreadMessages(), 0);
        QVERIFY(!rig.messages.messagesError());
        QVERIFY(rig.logged().contains(QStringLiteral("Messages cleared")));
        // The delete request asked for all rather than listing ids.
        QCOMPARE(rig.received(QStringLiteral("/line/messages/delete")).value(0).value("all", false), true);
        // An empty list sends nothing.
        rig.wait(rig.messages.clearAllMessages());
        // The second clear, on an empty list, sent no further delete request.
        QCOMPARE(rig.received(QStringLiteral("/line/messages/delete")).size(), 1);
    }

    // A reply that arrives after the main screen went changes nothing.
    void replyAfterUnmount()
    {
        // The service holds three messages, but none may reach the list.
        MessagesRig rig(m_ca, seedWith(threeMessages()));
        auto task = rig.messages.refreshMessages();
        // mounted is cleared before the reply is handled, which the rig's mount check reports to
        // AgentMessages.
        rig.mounted = false;
        rig.wait(std::move(task));
        // The reply was dropped, so the list stays empty and the badge at 0.
        QVERIFY(rig.messages.empty());
        QCOMPARE(rig.messages.unreadMessages(), 0);
    }
};

// QTEST_MAIN builds the full application object, unlike the GUI-less SDP tests.
QTEST_MAIN(TestAgentMessages)
#include "tst_agentmessages.moc"
