// Transfer by REFER: our REFER and its response, the NOTIFYs that report on
// it, and a peer's REFER handed to the caller.

#include "sip/invitesession.h"
#include "sip/useragentcore.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

// Minimal SDP used both for alice's offer and bob's answer; no test here inspects its content.
const std::string kSdp = "v=0\r\no=x 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n";
const std::string kCarol = "sip:carol@voice.example.com";

// Alice and bob in a confirmed call.
struct Fixture
{
    // Brings up both agents, has alice invite bob, and has bob answer the IncomingCall he
    // receives, so the call is confirmed on both sides. The last three lines drain events and the
    // wire log, so each test sees only what its own steps cause.
    Fixture()
    {
        w.up();
        aliceCall = *w.alice.core.invite("sip:bob@voice.example.com", kSdp, w.now);
        w.flush();
        bobCall = w.bob.take<event::IncomingCall>().at(0).call;
        w.bob.core.answer(bobCall, kSdp, w.now);
        w.flush();
        w.alice.takeEvents();
        w.bob.takeEvents();
        w.log.clear();
    }
    // Alice's REFER as bob received it, with bob's IncomingRefer.
    SipMessage refer()
    {
        SipMessage seen;
        // Keeps the last REFER that crosses the wire and returns true, so every message is still
        // delivered. The filter captures seen by reference, so it must be cleared before
        // returning, as is done after the flush.
        w.filter = [&](const Agent &, const SipMessage &m) {
            if (m.isRequest() && m.method() == "REFER")
                seen = m;
            return true;
        };
        // qFatal aborts the whole test run rather than failing one row; every test that uses this
        // depends on the REFER being sent.
        if (!w.alice.core.refer(aliceCall, kCarol, w.now))
            qFatal("refer refused");
        w.flush();
        w.filter = nullptr;
        return seen;
    }
    // A NOTIFY bob sends in the dialog of alice's REFER.
    std::string notify(const SipMessage &refer, int cseq, const std::string &event, const std::string &state,
                       const std::string &body)
    {
        // Bob is the sender here, so the REFER's To (bob, with his tag) becomes From and its From
        // becomes To. With the copied Call-ID, this places the NOTIFY in the REFER's dialog. The
        // cseq also sets the branch, so each call starts its own transaction, and Content-Length
        // follows the body's size.
        std::string s = "NOTIFY " + w.alice.core.contactUri() + " SIP/2.0\r\n"
                        "Via: SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bKn" + std::to_string(cseq) + "\r\n"
                        "Max-Forwards: 69\r\n"
                        "From: " + std::string(*refer.header("To")) + "\r\n"
                        "To: " + std::string(*refer.header("From")) + "\r\n"
                        "Call-ID: " + *refer.callId() + "\r\n"
                        "CSeq: " + std::to_string(cseq) + " NOTIFY\r\n"
                        "Event: " + event + "\r\n"
                        "Subscription-State: " + state + "\r\n"
                        "Content-Type: message/sipfrag;version=2.0\r\n"
                        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        return s;
    }

    Wire w;
    CallId aliceCall = 0;
    CallId bobCall = 0;
};

} // namespace

class TestRefer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void referAndResponse_data();
    void referAndResponse();
    void notifies_data();
    void notifies();
    void transfereeNotifies();
    void onlyWhenConfirmed();
    void sipfrag_data();
    void sipfrag();
};

void TestRefer::referAndResponse_data()
{
    QTest::addColumn<int>("status"); // bob's answer; 0 = none
    QTest::addColumn<int>("reported");
    QTest::addColumn<bool>("final");
    // A 202 is not final because NOTIFYs are still to come. A refusal ends the transfer at once.
    // With no answer, alice reports 408 herself.
    QTest::newRow("accepted") << 202 << 202 << false;
    QTest::newRow("refused") << 603 << 603 << true;
    QTest::newRow("no answer") << 0 << 408 << true;
}

void TestRefer::referAndResponse()
{
    QFETCH(int, status);
    QFETCH(int, reported);
    QFETCH(bool, final);
    Fixture f;
    const SipMessage refer = f.refer();
    QCOMPARE(refer.header("Refer-To"), "<" + kCarol + ">");
    QCOMPARE(refer.header("Referred-By"), "<sip:alice@voice.example.com>");
    QVERIFY(refer.header("Contact"));
    // The INVITE took CSeq 1 in this dialog, and its ACK reuses that number, so the REFER is the
    // next request at 2.
    QCOMPARE(refer.cseq()->number, 2u);
    const auto incoming = f.w.bob.take<event::IncomingRefer>();
    QCOMPARE(incoming.size(), 1u);
    QCOMPARE(incoming[0].call, f.bobCall);
    QCOMPARE(incoming[0].referTo, kCarol);

    if (status) {
        QVERIFY(f.w.bob.core.respond(incoming[0].request, status, {}, f.w.now));
        QVERIFY(!f.w.bob.core.respond(incoming[0].request, status, {}, f.w.now)); // answered once
        f.w.flush();
    } else {
        // 32 s is 64 times a 500 ms T1, the non-INVITE transaction timeout, after which alice
        // gives up with 408.
        f.w.advance(32s);
    }
    // (Accepting also starts bob's NOTIFYs: transfereeNotifies() covers those.)
    auto progress = f.w.alice.take<event::ReferProgress>();
    // On a 202, bob's automatic 100 Trying NOTIFY also yields a ReferProgress (notify set).
    // Dropping those leaves only the one for the REFER's response.
    std::erase_if(progress, [](const event::ReferProgress &p) { return p.notify; });
    QCOMPARE(progress.size(), 1u);
    QCOMPARE(progress[0].call, f.aliceCall);
    QCOMPARE(progress[0].status, reported);
    QCOMPARE(progress[0].final, final);
    QVERIFY(f.w.alice.core.established(f.aliceCall)); // the call stays up either way
}

void TestRefer::notifies_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("response");
    QTest::addColumn<int>("status"); // -1: no ReferProgress
    QTest::addColumn<bool>("final");

    // final is set either by Subscription-State terminated or by a final status in the sipfrag.
    // Examples are "terminated while ringing" (180, final) and "final status, state active" (200,
    // final). The id parameter still counts as the refer package. An unparsable body is answered
    // 200 with no event, while another package gets 489.
    QTest::newRow("trying") << "refer" << "active;expires=60" << "SIP/2.0 100 Trying\r\n" << 200 << 100 << false;
    QTest::newRow("ringing") << "refer" << "active" << "SIP/2.0 180 Ringing\r\n" << 200 << 180 << false;
    QTest::newRow("answered") << "refer" << "terminated;reason=noresource" << "SIP/2.0 200 OK\r\n" << 200 << 200 << true;
    QTest::newRow("busy") << "refer" << "terminated" << "SIP/2.0 486 Busy Here" << 200 << 486 << true;
    QTest::newRow("terminated while ringing") << "refer" << "terminated" << "SIP/2.0 180 Ringing\r\n" << 200 << 180 << true;
    QTest::newRow("final status, state active") << "refer" << "active" << "SIP/2.0 200 OK\r\n" << 200 << 200 << true;
    QTest::newRow("event with id") << "refer;id=2" << "active" << "SIP/2.0 183 Session Progress\r\n" << 200 << 183 << false;
    QTest::newRow("no sipfrag") << "refer" << "active" << "garbage" << 200 << -1 << false;
    QTest::newRow("other package") << "presence" << "active" << "SIP/2.0 200 OK\r\n" << 489 << -1 << false;
}

void TestRefer::notifies()
{
    QFETCH(QString, event);
    QFETCH(QString, state);
    QFETCH(QString, body);
    QFETCH(int, response);
    QFETCH(int, status);
    QFETCH(bool, final);
    Fixture f;
    const SipMessage refer = f.refer();
    // Drops events from the REFER exchange, so only the hand-built NOTIFY's effect is checked.
    f.w.alice.takeEvents();
    // Fed straight into alice's core, bypassing the wire, so takeSent holds only her response to
    // it.
    f.w.alice.core.receive(f.notify(refer, 5, event.toStdString(), state.toStdString(), body.toStdString()), f.w.now);
    const auto sent = f.w.alice.takeSent();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), response);
    const auto progress = f.w.alice.take<event::ReferProgress>();
    if (status < 0) {
        QVERIFY(progress.empty());
        return;
    }
    QCOMPARE(progress.size(), 1u);
    QCOMPARE(progress[0].status, status);
    QCOMPARE(progress[0].notify, true);
    QCOMPARE(progress[0].final, final);
}

void TestRefer::transfereeNotifies()
{
    // Bob accepts alice's REFER: his NOTIFYs (100 at once, then what the
    // transfer call does) reach alice as ReferProgress until a final one.
    Fixture f;
    f.refer();
    const auto incoming = f.w.bob.take<event::IncomingRefer>().at(0);
    QVERIFY(!f.w.bob.core.notifyRefer(f.bobCall, 180, f.w.now)); // not accepted yet
    // Keeps the most recent NOTIFY. After the final flush it is the 200 one, which is what the
    // later Subscription-State check reads.
    SipMessage notify;
    f.w.filter = [&](const Agent &, const SipMessage &m) {
        if (m.isRequest() && m.method() == "NOTIFY")
            notify = m;
        return true;
    };
    // Accepting makes bob send the first NOTIFY (100 Trying) unprompted, without any notifyRefer
    // call.
    QVERIFY(f.w.bob.core.respond(incoming.request, 202, "Accepted", f.w.now));
    f.w.flush();
    QCOMPARE(notify.header("Event"), "refer");
    QCOMPARE(notify.header("Subscription-State"), "active;expires=60");
    QCOMPARE(notify.header("Content-Type"), "message/sipfrag;version=2.0");
    QCOMPARE(notify.body(), "SIP/2.0 100 Trying\r\n");
    QCOMPARE(notify.requestUri(), f.w.alice.core.contactUri());

    QVERIFY(f.w.bob.core.notifyRefer(f.bobCall, 180, f.w.now));
    f.w.flush();
    QVERIFY(f.w.bob.core.notifyRefer(f.bobCall, 200, f.w.now));
    f.w.flush();
    // A final status ends the subscription, so this NOTIFY carries terminated, and any later
    // notifyRefer is refused.
    QCOMPARE(notify.header("Subscription-State"), "terminated;reason=noresource");
    QVERIFY(!f.w.bob.core.notifyRefer(f.bobCall, 200, f.w.now)); // the subscription is over

    QList<QList<int>> seen;
    // Each event becomes {status, notify, final}, with the bools stored as 0/1.
    for (const auto &p : f.w.alice.take<event::ReferProgress>())
        seen << QList<int>{p.status, p.notify, p.final};
    // The 202 response comes first and is not from a NOTIFY. Then there is one entry per NOTIFY,
    // and only the 200 is final.
    QCOMPARE(seen, (QList<QList<int>>{{202, 0, 0}, {100, 1, 0}, {180, 1, 0}, {200, 1, 1}}));
    QCOMPARE(f.w.log.filter("NOTIFY").size(), 6); // three NOTIFYs, three 200s
}

void TestRefer::onlyWhenConfirmed()
{
    // A bare Wire rather than a Fixture, so refer can be tried while the call is still being set
    // up.
    Wire w;
    w.up();
    const CallId a = *w.alice.core.invite("sip:bob@voice.example.com", kSdp, w.now);
    QVERIFY(!w.alice.core.refer(a, kCarol, w.now)); // calling
    w.flush();
    QVERIFY(!w.alice.core.refer(a, kCarol, w.now)); // ringing
    // An id that matches no call is refused too.
    QVERIFY(!w.alice.core.refer(a + 100, kCarol, w.now));
    // Here the call is confirmed, so the refusal can come only from the target not being a URI.
    Fixture f;
    QVERIFY(!f.w.alice.core.refer(f.aliceCall, "not a uri", f.w.now));
}

void TestRefer::sipfrag_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status"); // 0 = none
    // Only the first line counts: the trailing header in "status line" is ignored. The version is
    // matched without regard to case. The code must be exactly three digits and at least 100, and
    // a request line gives no status.
    QTest::newRow("status line") << "SIP/2.0 200 OK\r\nContent-Type: x\r\n" << 200;
    QTest::newRow("no reason") << "SIP/2.0 503" << 503;
    QTest::newRow("lower case") << "sip/2.0 180 Ringing" << 180;
    QTest::newRow("request line") << "INVITE sip:x SIP/2.0" << 0;
    QTest::newRow("short code") << "SIP/2.0 20 OK" << 0;
    QTest::newRow("long code") << "SIP/2.0 2000 OK" << 0;
    QTest::newRow("below 100") << "SIP/2.0 099 Odd" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestRefer::sipfrag()
{
    QFETCH(QString, body);
    QFETCH(int, status);
    // value_or(0) turns "no status" into the 0 the column uses.
    QCOMPARE(sipfragStatus(body.toStdString()).value_or(0), status);
}

QTEST_GUILESS_MAIN(TestRefer)
#include "tst_refer.moc"
