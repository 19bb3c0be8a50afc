// Transactions over a reliable transport: response matching, Timers B and
// F, the ACK of a non-2xx final response, and server transactions that
// answer repeats and let CANCEL and ACK find their INVITE.

#include "sip/transaction.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

std::string request(const std::string &method, const std::string &branch, const std::string &extra = {},
                    const std::string &cseqMethod = {})
{
    return method + " sip:bob@example.com SIP/2.0\r\n"
           "Via: SIP/2.0/WSS h.invalid;branch=" + branch + "\r\n"
           "Max-Forwards: 70\r\n"
           "Route: <sip:proxy.example.com;lr>\r\n"
           "From: <sip:alice@example.com>;tag=at\r\n"
           "To: <sip:bob@example.com>" + extra + "\r\n"
           "Call-ID: c1\r\n"
           "CSeq: 1 " + (cseqMethod.empty() ? method : cseqMethod) + "\r\n"
           "Content-Length: 0\r\n\r\n";
}

SipMessage responseTo(const SipMessage &req, int status, const std::string &cseqMethod = {})
{
    SipMessage r = Registrar::reply(req, status, "X");
    if (!cseqMethod.empty())
        r.setHeader("CSeq", "1 " + cseqMethod);
    return r;
}

// A client table with what it sent and what its handler saw.
struct Client
{
    Client() : table([this](const SipMessage &m) { sent.push_back(m); }) {}
    void start(const SipMessage &req, Millis now)
    {
        table.start(req, now, [this](const SipMessage *r, Millis) { seen << (r ? r->statusCode() : 0); });
    }
    ClientTransactions table;
    std::vector<SipMessage> sent;
    QList<int> seen; // statuses given to the handler; 0 = timeout
};

} // namespace

class TestTransaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clientMatching_data();
    void clientMatching();
    void clientTimers_data();
    void clientTimers();
    void ackOfFailure();
    void serverKeys_data();
    void serverKeys();
    void serverRepeats();
};

void TestTransaction::clientMatching_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("cseqMethod");
    QTest::addColumn<bool>("matches");
    QTest::newRow("same branch and method") << "z9hG4bKone" << "INVITE" << true;
    QTest::newRow("other branch") << "z9hG4bKtwo" << "INVITE" << false;
    QTest::newRow("same branch, CANCEL") << "z9hG4bKone" << "CANCEL" << false;
}

void TestTransaction::clientMatching()
{
    QFETCH(QString, branch);
    QFETCH(QString, cseqMethod);
    QFETCH(bool, matches);
    Client c;
    const SipMessage invite = parsed(request("INVITE", "z9hG4bKone"));
    c.start(invite, 0ms);
    SipMessage r = responseTo(invite, 180, cseqMethod.toStdString());
    r.setHeader("Via", "SIP/2.0/WSS h.invalid;branch=" + branch.toStdString());
    QCOMPARE(c.table.receive(r, 0ms), matches);
    QCOMPARE(c.seen, matches ? QList<int>{180} : QList<int>{});
}

void TestTransaction::clientTimers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<int>>("responses"); // given at time 1 s
    QTest::addColumn<QList<int>>("seen");      // after 40 s

    QTest::newRow("INVITE unanswered: Timer B") << "INVITE" << QList<int>{} << QList<int>{0};
    QTest::newRow("INVITE proceeding waits") << "INVITE" << QList<int>{180} << QList<int>{180};
    QTest::newRow("BYE unanswered: Timer F") << "BYE" << QList<int>{} << QList<int>{0};
    QTest::newRow("Timer F runs after 100") << "BYE" << QList<int>{100} << QList<int>{100, 0};
    QTest::newRow("BYE answered") << "BYE" << QList<int>{200, 200} << QList<int>{200};
    QTest::newRow("INVITE 2xx repeats reach the session") << "INVITE" << QList<int>{200, 200} << QList<int>{200, 200};
    QTest::newRow("INVITE failure once") << "INVITE" << QList<int>{486, 486} << QList<int>{486};
}

void TestTransaction::clientTimers()
{
    QFETCH(QString, method);
    QFETCH(QList<int>, responses);
    QFETCH(QList<int>, seen);
    Client c;
    const SipMessage req = parsed(request(method.toStdString(), "z9hG4bKt1"));
    c.start(req, 0ms);
    QCOMPARE(c.sent.size(), 1u); // sent once, never again on a reliable transport
    for (int status : responses)
        c.table.receive(responseTo(req, status), 1s);
    c.table.tick(32s - 1ms);
    c.table.tick(40s);
    QCOMPARE(c.seen, seen);
    // After Timer B's span nothing is left, except an INVITE that got a
    // provisional response: it waits for its final one (or a CANCEL).
    c.table.tick(80s);
    QVERIFY(!c.table.nextDeadline());
    const bool waits = responses == QList<int>{180};
    QCOMPARE(c.table.receive(responseTo(req, 200), 81s), waits);
    const auto acks = std::count_if(c.sent.begin(), c.sent.end(), [](const SipMessage &m) { return m.method() == "ACK"; });
    QCOMPARE(int(acks), responses.contains(486) ? 1 : 0);
}

void TestTransaction::ackOfFailure()
{
    const SipMessage invite = parsed(request("INVITE", "z9hG4bKfail"));
    SipMessage busy = responseTo(invite, 486);
    const SipMessage ack = ClientTransactions::ackForFailure(invite, busy);
    QCOMPARE(ack.method(), "ACK");
    QCOMPARE(ack.requestUri(), invite.requestUri());
    QCOMPARE(ack.header("Via"), invite.header("Via"));
    QCOMPARE(ack.header("Route"), "<sip:proxy.example.com;lr>");
    QCOMPARE(ack.header("From"), invite.header("From"));
    QCOMPARE(ack.header("To"), busy.header("To"));
    QCOMPARE(ack.header("CSeq"), "1 ACK");
    QCOMPARE(ack.callId(), "c1");
}

void TestTransaction::serverKeys_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("ofInvite"); // the key the second's INVITE would have
    QTest::addColumn<bool>("same");

    const QString invite = QString::fromStdString(request("INVITE", "z9hG4bKk1"));
    QTest::newRow("CANCEL finds its INVITE") << invite << QString::fromStdString(request("CANCEL", "z9hG4bKk1")) << true << true;
    QTest::newRow("CANCEL of another branch") << invite << QString::fromStdString(request("CANCEL", "z9hG4bKk2")) << true << false;
    QTest::newRow("ACK finds its INVITE") << invite << QString::fromStdString(request("ACK", "z9hG4bKk1", ";tag=x")) << false << true;
    QString otherHost = QString::fromStdString(request("INVITE", "z9hG4bKk1"));
    otherHost.replace("h.invalid", "h.invalid:5061");
    QTest::newRow("other sent-by") << invite << otherHost << false << false;
    QTest::newRow("BYE is not the INVITE") << invite << QString::fromStdString(request("BYE", "z9hG4bKk1")) << false << false;
    const QString old = QString::fromStdString(request("INVITE", "1234"));
    QTest::newRow("RFC 2543: ACK with To tag") << old << QString::fromStdString(request("ACK", "1234", ";tag=x")) << false << true;
    QTest::newRow("RFC 2543: CANCEL") << old << QString::fromStdString(request("CANCEL", "1234")) << true << true;
}

void TestTransaction::serverKeys()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, ofInvite);
    QFETCH(bool, same);
    const std::string a = ServerTransactions::keyOf(parsed(first.toStdString()));
    const std::string b = ServerTransactions::keyOf(parsed(second.toStdString()), ofInvite);
    QCOMPARE(a == b, same);
}

void TestTransaction::serverRepeats()
{
    std::vector<SipMessage> sent;
    ServerTransactions table([&](const SipMessage &m) { sent.push_back(m); });
    const SipMessage invite = parsed(request("INVITE", "z9hG4bKs1"));
    QCOMPARE(table.receive(invite, 0ms), ServerTransactions::Match::New);
    const std::string key = table.create(invite);

    // A repeat before any response: nothing to send.
    QCOMPARE(table.receive(invite, 0ms), ServerTransactions::Match::Retransmission);
    QVERIFY(sent.empty());
    table.respond(key, responseTo(invite, 180), 0ms);
    table.respond(key, responseTo(invite, 486), 1s);
    QVERIFY(table.finished(key));
    sent.clear();
    QCOMPARE(table.receive(invite, 2s), ServerTransactions::Match::Retransmission);
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), 486);

    const SipMessage ack = parsed(request("ACK", "z9hG4bKs1", ";tag=reg1"));
    QCOMPARE(table.receive(ack, 2s), ServerTransactions::Match::AckAbsorbed);
    const SipMessage otherAck = parsed(request("ACK", "z9hG4bKs9", ";tag=reg1"));
    QCOMPARE(table.receive(otherAck, 2s), ServerTransactions::Match::Ack);

    // Kept for 64*T1 after the final response, then gone.
    QCOMPARE(table.nextDeadline(), Millis(1s + 32s));
    table.tick(33s);
    QVERIFY(!table.exists(key));
    QCOMPARE(table.receive(invite, 34s), ServerTransactions::Match::New);
}

QTEST_GUILESS_MAIN(TestTransaction)
#include "tst_transaction.moc"
