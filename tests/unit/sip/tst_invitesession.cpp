// INVITE sessions between two agents: calls both ways, failures, CANCEL in
// its races, Timer B, 2xx retransmission until the ACK, forks, Digest on
// INVITE, re-INVITE and its glare, and the transport going away.

#include "sip/useragentcore.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

// Minimal SDP bodies that differ only in the origin user. Tests compare bodies byte for byte, so
// each side's text can be told apart.
const std::string kOffer = "v=0\r\no=alice 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n";
const std::string kAnswer = "v=0\r\no=bob 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n";
const std::string kBob = "sip:bob@voice.example.com";

// Both agents registered, alice calling bob.
struct Call
{
    // Starts from both agents up, then drops their pending events and the message log so each test
    // sees only its own traffic.
    Call()
    {
        w.up();
        w.alice.takeEvents();
        w.bob.takeEvents();
        w.log.clear();
    }
    // Places the call and delivers everything pending. bobCall is set only when bob got exactly
    // one IncomingCall. A refused invite aborts the whole test run with qFatal.
    CallId dial()
    {
        const auto id = w.alice.core.invite(kBob, kOffer, w.now);
        if (!id)
            qFatal("invite refused");
        w.flush();
        const auto incoming = w.bob.take<event::IncomingCall>();
        if (incoming.size() == 1)
            bobCall = incoming.front().call;
        return aliceCall = *id;
    }
    // Leaves a confirmed call on both sides, with events and log emptied.
    void establish()
    {
        dial();
        w.bob.core.answer(bobCall, kAnswer, w.now);
        w.flush();
        w.alice.takeEvents();
        w.bob.takeEvents();
        w.log.clear();
    }

    // The shared message bus with both agents and the clock; each test drives time through it.
    Wire w;
    // Zero until dial() sets them.
    CallId aliceCall = 0;
    CallId bobCall = 0;
};

// Turns an event into a short string for comparison. Failed prints originator, status and cause: a
// remote 486 with cause "486 Busy Here" prints as kRemote + " 486 486 Busy Here". Event kinds not
// listed print as "other".
QString describe(const Event &e)
{
    return std::visit(
        [](const auto &v) -> QString {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, event::Progress>)
                return QStringLiteral("Progress %1").arg(v.status);
            else if constexpr (std::is_same_v<T, event::Accepted>)
                return QStringLiteral("Accepted");
            else if constexpr (std::is_same_v<T, event::Confirmed>)
                return QStringLiteral("Confirmed");
            else if constexpr (std::is_same_v<T, event::IncomingCall>)
                return QStringLiteral("IncomingCall");
            else if constexpr (std::is_same_v<T, event::Failed>)
                return QStringLiteral("Failed %1 %2 %3")
                    .arg(int(v.originator))
                    .arg(v.status)
                    .arg(QString::fromStdString(v.cause));
            else if constexpr (std::is_same_v<T, event::Ended>)
                return QStringLiteral("Ended %1 %2").arg(int(v.originator)).arg(QString::fromStdString(v.cause));
            else if constexpr (std::is_same_v<T, event::RemoteOffer>)
                return QStringLiteral("RemoteOffer %1").arg(QString::fromStdString(v.method));
            else if constexpr (std::is_same_v<T, event::RemoteAnswer>)
                return QStringLiteral("RemoteAnswer");
            else if constexpr (std::is_same_v<T, event::ReofferAnswered>)
                return QStringLiteral("ReofferAnswered");
            else if constexpr (std::is_same_v<T, event::ReofferFailed>)
                return QStringLiteral("ReofferFailed %1").arg(v.status);
            else
                return QStringLiteral("other");
        },
        e);
}

QStringList describe(const std::vector<Event> &events)
{
    QStringList out;
    for (const Event &e : events)
        out << describe(e);
    return out;
}

// Failed/Ended originators as describe() prints them.
const QString kLocal = QString::number(int(Originator::Local));
// Originators as numbers, so expected strings are built from the enum rather than from hard-coded
// digits.
const QString kRemote = QString::number(int(Originator::Remote));
const QString kSystem = QString::number(int(Originator::System));

} // namespace

class TestInviteSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void inviteForm();
    void callAndHangup_data();
    void callAndHangup();
    void refused_data();
    void refused();
    void cancel_data();
    void cancel();
    void okCrossesCancel();
    void cancelUnanswered();
    void timerB();
    void okRetransmittedUntilAck();
    void noAck();
    void forkedOk();
    void inviteChallenge_data();
    void inviteChallenge();
    void reinvite();
    void reinviteGlare();
    void refusedReoffer();
    void transportLost_data();
    void transportLost();
};

// Catches the INVITE on its way to bob and checks each header line, in order, against a pattern.
void TestInviteSession::inviteForm()
{
    Call c;
    SipMessage invite;
    // The filter only records the message; returning true lets delivery go on unchanged.
    c.w.filter = [&](const Agent &, const SipMessage &m) {
        if (m.isRequest() && m.method() == "INVITE")
            invite = m;
        return true;
    };
    c.dial();
    // The via host is escaped because it is spliced into the regular expressions below.
    const QString via = QRegularExpression::escape(QString::fromStdString(c.w.alice.core.viaHost()));
    // One pattern per line, starting with the request line; order matters because the lines are
    // compared by position.
    const QStringList patterns = {
        "INVITE sip:bob@voice\\.example\\.com SIP/2\\.0",
        "Via: SIP/2\\.0/WSS " + via + ";branch=z9hG4bK[a-z0-9]+",
        "Max-Forwards: 70",
        "From: \"Tellwick\" <sip:alice@voice\\.example\\.com>;tag=[a-z0-9]+",
        "To: <sip:bob@voice\\.example\\.com>",
        "Call-ID: [a-z0-9]+",
        "CSeq: 1 INVITE",
        "Contact: <sip:[a-z0-9]+@" + via + ";transport=ws>",
        "User-Agent: Tellwick-Softphone-Kestrel/0\\.1",
        "Allow: INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS",
        "Content-Type: application/sdp",
        "Content-Length: " + QString::number(kOffer.size()),
    };
    const std::string text = invite.serialize();
    // Keeps the head of the message up to the blank line, split into lines.
    const QStringList lines = QString::fromStdString(text.substr(0, text.find("\r\n\r\n"))).split("\r\n");
    // The equal count also proves there are no extra header lines.
    QCOMPARE(lines.size(), patterns.size());
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression("^" + patterns[i] + "$").match(lines[i]).hasMatch(), qPrintable(lines[i]));
    QCOMPARE(invite.body(), kOffer);
    // The Contact sent must match the URI the core reports as its own.
    QCOMPARE(QString::fromStdString(c.w.alice.core.contactUri()),
             QString::fromStdString(NameAddr::parse(*invite.header("Contact"))->uriText()));
}

void TestInviteSession::callAndHangup_data()
{
    QTest::addColumn<bool>("callerHangsUp");
    QTest::newRow("caller hangs up") << true;
    QTest::newRow("callee hangs up") << false;
}

// Runs a full call, then hangs it up from the side chosen by the row.
void TestInviteSession::callAndHangup()
{
    QFETCH(bool, callerHangsUp);
    Call c;
    const CallId a = c.dial();
    QVERIFY(c.bobCall);
    // The log holds "agent> METHOD" for requests and "agent> status METHOD" for responses.
    QCOMPARE(c.w.log, QStringList({"alice> INVITE", "bob> 180 INVITE"}));
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"Progress 180"});
    QCOMPARE(c.w.bob.core.remoteSdp(c.bobCall), kOffer);
    QCOMPARE(c.w.bob.core.remoteUri(c.bobCall), "sip:alice@voice.example.com");
    QCOMPARE(c.w.bob.core.direction(c.bobCall), CallDirection::Incoming);
    QCOMPARE(c.w.alice.core.direction(a), CallDirection::Outgoing);
    QCOMPARE(c.w.alice.core.remoteUri(a), kBob);
    QVERIFY(!c.w.alice.core.established(a));

    // The first answer succeeds; a second one on the same call returns false.
    QVERIFY(c.w.bob.core.answer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    const auto aliceEvents = c.w.alice.takeEvents();
    // Alice gets Accepted, carrying bob's SDP, then Confirmed once her ACK is sent; bob gets
    // Confirmed when that ACK arrives.
    QCOMPARE(describe(aliceEvents), QStringList({"Accepted", "Confirmed"}));
    QCOMPARE(std::get<event::Accepted>(aliceEvents.front()).sdp, kAnswer);
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"Confirmed"});
    QVERIFY(c.w.alice.core.established(a));
    QVERIFY(c.w.bob.core.established(c.bobCall));
    QCOMPARE(c.w.alice.core.remoteSdp(a), kAnswer);
    QVERIFY(!c.w.bob.core.answer(c.bobCall, kAnswer, c.w.now)); // only once

    // Nothing repeats once the ACK arrived.
    c.w.advance(40s);
    QCOMPARE(c.w.log, QStringList({"alice> INVITE", "bob> 180 INVITE", "bob> 200 INVITE", "alice> ACK"}));
    c.w.log.clear();

    // The side that hangs up sees Ended with originator Local, the other side sees Remote.
    Agent &local = callerHangsUp ? c.w.alice : c.w.bob;
    Agent &remote = callerHangsUp ? c.w.bob : c.w.alice;
    QVERIFY(local.core.hangup(callerHangsUp ? a : c.bobCall, c.w.now));
    c.w.flush();
    QCOMPARE(c.w.log, QStringList({callerHangsUp ? "alice> BYE" : "bob> BYE", callerHangsUp ? "bob> 200 BYE" : "alice> 200 BYE"}));
    QCOMPARE(describe(local.takeEvents()), QStringList{"Ended " + kLocal + " BYE"});
    QCOMPARE(describe(remote.takeEvents()), QStringList{"Ended " + kRemote + " BYE"});
    QVERIFY(!c.w.alice.core.hasCall(a));
    QVERIFY(!c.w.bob.core.hasCall(c.bobCall));
    // The call is gone, so a second hangup returns false.
    QVERIFY(!local.core.hangup(callerHangsUp ? a : c.bobCall, c.w.now));
}

void TestInviteSession::refused_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("cause");
    QTest::newRow("busy") << 486 << "Busy Here" << "486 Busy Here";
    QTest::newRow("decline") << 603 << "Decline" << "603 Decline";
    QTest::newRow("own reason") << 404 << "Nobody Here" << "404 Nobody Here";
    // Status 0 means bob hangs up before answering, which is expected to send 480 Temporarily
    // Unavailable.
    QTest::newRow("hangup before answering") << 0 << "" << "480 Temporarily Unavailable";
}

// Refuses the ringing call and checks both sides end with Failed carrying the same code and cause.
void TestInviteSession::refused()
{
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QString, cause);
    Call c;
    c.dial();
    c.w.alice.takeEvents();
    // With status 0, bob uses hangup() instead of reject().
    if (status)
        QVERIFY(c.w.bob.core.reject(c.bobCall, status, reason.toStdString(), c.w.now));
    else
        QVERIFY(c.w.bob.core.hangup(c.bobCall, c.w.now));
    c.w.flush();
    // The code the rows expect: the given status, or 480 for a hangup.
    const int code = status ? status : 480;
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{QString("Failed %1 %2 %3").arg(kRemote).arg(code).arg(cause)});
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{QString("Failed %1 %2 %3").arg(kLocal).arg(code).arg(cause)});
    // The ACK of the failure is absorbed by bob's transaction: nothing answers it.
    QCOMPARE(c.w.log.mid(2), QStringList({QString("bob> %1 INVITE").arg(code), "alice> ACK"}));
    QVERIFY(!c.w.alice.core.hasCall(c.aliceCall));
    QVERIFY(!c.w.bob.core.hasCall(c.bobCall));
}

void TestInviteSession::cancel_data()
{
    QTest::addColumn<bool>("beforeProvisional");
    QTest::newRow("after 180") << false;
    QTest::newRow("before any provisional") << true;
}

// Alice cancels either after the 180 or before the INVITE has even been delivered.
void TestInviteSession::cancel()
{
    QFETCH(bool, beforeProvisional);
    Call c;
    CallId a = 0;
    if (beforeProvisional) {
        a = *c.w.alice.core.invite(kBob, kOffer, c.w.now);
        // Hanging up before any provisional does not send CANCEL at once; it waits, and in the log
        // it follows the 180.
        QVERIFY(c.w.alice.core.hangup(a, c.w.now));
        c.w.alice.collect();
        QCOMPARE(c.w.alice.sent.size(), 1u); // the INVITE only: no CANCEL yet
        c.w.flush();
    } else {
        a = c.dial();
        QVERIFY(c.w.alice.core.hangup(a, c.w.now));
        c.w.flush();
    }
    // Both rows must produce the same exchange, ending with the ACK of the 487.
    QCOMPARE(c.w.log, QStringList({"alice> INVITE", "bob> 180 INVITE", "alice> CANCEL", "bob> 200 CANCEL",
                                   "bob> 487 INVITE", "alice> ACK"}));
    const QStringList aliceEvents = describe(c.w.alice.takeEvents());
    // Alice's failure has status 487, while bob's is local to his side and has status 0.
    QCOMPARE(aliceEvents.last(), "Failed " + kLocal + " 487 Canceled");
    QCOMPARE(describe(c.w.bob.takeEvents()).last(), "Failed " + kRemote + " 0 Canceled");
    QVERIFY(!c.w.alice.core.hasCall(a));
    QVERIFY(!c.w.bob.core.hasCall(c.bobCall));
}

void TestInviteSession::okCrossesCancel()
{
    // Bob answers while alice's CANCEL is on its way: bob's 200 wins, alice
    // ACKs and ends the call with BYE.
    Call c;
    const CallId a = c.dial();
    c.w.alice.core.hangup(a, c.w.now);
    c.w.bob.core.answer(c.bobCall, kAnswer, c.w.now);
    c.w.flush();
    QCOMPARE(c.w.log, QStringList({"alice> INVITE", "bob> 180 INVITE", "alice> CANCEL", "bob> 200 INVITE",
                                   "bob> 200 CANCEL", "alice> ACK", "alice> BYE", "bob> 200 BYE"}));
    // Alice still reports Failed Canceled with status 0 even though the 200 arrived, and ends that
    // dialog with BYE.
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList({"Progress 180", "Failed " + kLocal + " 0 Canceled"}));
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList({"Confirmed", "Ended " + kRemote + " BYE"}));
}

void TestInviteSession::cancelUnanswered()
{
    // Bob rings, then hears nothing more: alice's call ends 64*T1 after her
    // CANCEL, with nothing left waiting.
    Call c;
    // After this the filter drops every message, so the CANCEL is never answered.
    const CallId a = c.dial();
    c.w.alice.takeEvents();
    c.w.filter = [](const Agent &, const SipMessage &) { return false; };
    QVERIFY(c.w.alice.core.hangup(a, c.w.now));
    c.w.flush();
    // 32 s is 64 × T1 with T1 = 500 ms. One millisecond before it nothing has happened; the last
    // millisecond ends the call.
    c.w.advance(32s - 1ms);
    QVERIFY(c.w.alice.takeEvents().empty());
    c.w.advance(1ms);
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"Failed " + kLocal + " 0 Canceled"});
    QVERIFY(!c.w.alice.core.hasCall(a));
    c.w.alice.core.transportDown(c.w.now); // the registration refresh aside
    // Once the transport is down, no timer is left pending.
    QVERIFY(!c.w.alice.core.nextDeadline());
}

// The INVITE is dropped, so only the 32 s transaction timeout can end the call, as a System
// failure with cause "Request timeout".
void TestInviteSession::timerB()
{
    Call c;
    c.w.filter = [](const Agent &, const SipMessage &) { return false; }; // bob never hears of it
    const CallId a = *c.w.alice.core.invite(kBob, kOffer, c.w.now);
    c.w.flush();
    c.w.advance(32s - 1ms);
    QVERIFY(c.w.alice.takeEvents().empty());
    c.w.advance(1ms);
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"Failed " + kSystem + " 0 Request timeout"});
    QVERIFY(!c.w.alice.core.hasCall(a));
}

// Times are measured from the answer. The first three ACKs are dropped, so the 200 goes out at 0,
// 500, 1500 and 3500 ms (gaps of 500, 1000 and 2000); the fourth ACK gets through and stops it.
void TestInviteSession::okRetransmittedUntilAck()
{
    // RFC 3261 13.3.1.4: the 200 repeats at T1, 2*T1, ... capped at T2
    // until the ACK; each repeat is ACKed again by alice.
    Call c;
    c.dial();
    int acksDropped = 0;
    QList<qint64> okTimes;
    const Millis answeredAt = c.w.now;
    c.w.filter = [&](const Agent &, const SipMessage &m) {
        // The CSeq method keeps the 200 for INVITE apart from other 200 responses.
        if (m.isResponse() && m.statusCode() == 200 && m.cseq()->method == "INVITE")
            okTimes << (c.w.now - answeredAt).count();
        if (m.isRequest() && m.method() == "ACK" && acksDropped < 3) {
            ++acksDropped;
            return false;
        }
        return true;
    };
    c.w.alice.takeEvents();
    c.w.bob.core.answer(c.bobCall, kAnswer, c.w.now);
    c.w.flush();
    // Ten seconds with no further 200 shows the retransmissions stopped.
    c.w.advance(10s);
    QCOMPARE(okTimes, QList<qint64>({0, 500, 1500, 3500}));
    // Four copies of the 200 still give one Confirmed for bob and one Accepted for alice.
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"Confirmed"});
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList({"Accepted", "Confirmed"}));
}

// Every ACK is dropped. Gaps double from 500 ms up to 4000 ms and then stay at that cap: 3500,
// 7500, and so on up to 31500, eleven sends in all.
void TestInviteSession::noAck()
{
    Call c;
    c.dial();
    QList<qint64> okTimes;
    const Millis answeredAt = c.w.now;
    c.w.filter = [&](const Agent &, const SipMessage &m) {
        if (m.isResponse() && m.statusCode() == 200 && m.cseq()->method == "INVITE")
            okTimes << (c.w.now - answeredAt).count();
        return !(m.isRequest() && m.method() == "ACK");
    };
    c.w.bob.core.answer(c.bobCall, kAnswer, c.w.now);
    c.w.flush();
    c.w.alice.takeEvents();
    c.w.advance(32s - 1ms);
    QVERIFY(c.w.bob.takeEvents().empty());
    QCOMPARE(okTimes, QList<qint64>({0, 500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500}));
    c.w.log.clear();
    // At 32 s bob stops waiting, sends BYE and reports Failed with cause "No ACK"; alice sees an
    // ordinary remote BYE.
    c.w.advance(1ms);
    QCOMPARE(c.w.log, QStringList({"bob> BYE", "alice> 200 BYE"}));
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"Failed " + kSystem + " 0 No ACK"});
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"Ended " + kRemote + " BYE"});
}

void TestInviteSession::forkedOk()
{
    // Two 200s with different To tags: the first makes the call, the second
    // is ACKed and ended with BYE; a repeat of the first is ACKed again.
    Agent alice(agentConfig("alice", "a"));
    Millis now{0};
    alice.core.transportUp(now);
    // Drops what transportUp sent, so the first message taken afterwards is the INVITE.
    alice.takeSent();
    const CallId a = *alice.core.invite(kBob, kOffer, now);
    const SipMessage invite = alice.takeSent().front();
    const auto ok = [&](const std::string &tag) {
        SipMessage r = Registrar::reply(invite, 200, "OK");
        r.setHeader("To", std::string(*invite.header("To")) + ";tag=" + tag);
        r.addHeader("Contact", "<sip:bob@10.0.0." + tag + ";transport=ws>");
        r.addHeader("Content-Type", "application/sdp");
        r.setBody(kAnswer);
        return r.serialize();
    };
    alice.core.receive(ok("1"), now);
    auto sent = alice.takeSent();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].method(), "ACK");
    QCOMPARE(sent[0].requestUri(), "sip:bob@10.0.0.1;transport=ws");
    QCOMPARE(describe(alice.takeEvents()), QStringList({"Accepted", "Confirmed"}));

    // The second fork gets an ACK and a BYE at its own contact and To tag, and no event is raised.
    alice.core.receive(ok("2"), now);
    sent = alice.takeSent();
    QCOMPARE(sent.size(), 2u);
    QCOMPARE(sent[0].method(), "ACK");
    QCOMPARE(sent[1].method(), "BYE");
    for (const SipMessage &m : sent) {
        QCOMPARE(m.requestUri(), "sip:bob@10.0.0.2;transport=ws");
        QCOMPARE(m.to()->tag(), "2");
    }
    QVERIFY(alice.takeEvents().empty());

    // A repeat of the first 200 is ACKed again and the call stays up.
    alice.core.receive(ok("1"), now);
    sent = alice.takeSent();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].method(), "ACK");
    QCOMPARE(sent[0].to()->tag(), "1");
    QVERIFY(alice.core.established(a));
}

void TestInviteSession::inviteChallenge_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("acceptAnswer");
    // The CSeq number the challenge claims; 0: the one we sent. The retry
    // counts on from our own request whatever the response says.
    QTest::addColumn<quint32>("claimedCSeq");
    QTest::newRow("407 then 180") << 407 << true << 0u;
    QTest::newRow("401 then 180") << 401 << true << 0u;
    QTest::newRow("407 twice") << 407 << false << 0u;
    QTest::newRow("401 claiming CSeq 4000") << 401 << true << 4000u;
    // The largest claimed value still leads to a retry with CSeq 2.
    QTest::newRow("407 claiming the largest CSeq") << 407 << true << 2147483647u;
}

// Challenges the first INVITE and checks the retry, then either lets it ring or challenges it
// again.
void TestInviteSession::inviteChallenge()
{
    QFETCH(int, status);
    QFETCH(bool, acceptAnswer);
    QFETCH(quint32, claimedCSeq);
    Agent alice(agentConfig("alice", "a"));
    Millis now{0};
    alice.core.transportUp(now);
    alice.takeSent();
    const CallId a = *alice.core.invite(kBob, kOffer, now);
    const SipMessage invite = alice.takeSent().front();
    const std::string header = status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate";
    const std::string answerHeader = status == 407 ? "Proxy-Authorization" : "Authorization";
    const std::string reason = status == 407 ? "Proxy Authentication Required" : "Unauthorized";
    // Answers the given request with the row's challenge status, optionally overwriting its CSeq
    // with the claimed number.
    const auto challenge = [&](const SipMessage &request) {
        SipMessage r = Registrar::reply(request, status, reason);
        r.addHeader(header, "Digest realm=\"voice.example.com\", nonce=\"abc\", qop=\"auth\"");
        if (claimedCSeq != 0)
            r.setHeader("CSeq", std::to_string(claimedCSeq) + " INVITE");
        return r.serialize();
    };
    // The challenge is met with two messages: the ACK that closes the first transaction and a new
    // INVITE.
    alice.core.receive(challenge(invite), now);
    auto sent = alice.takeSent();
    QCOMPARE(sent.size(), 2u);
    // The ACK of the challenge: same branch and CSeq number.
    QCOMPARE(sent[0].method(), "ACK");
    QCOMPARE(sent[0].vias().front().branch(), invite.vias().front().branch());
    QCOMPARE(sent[0].cseq()->number, 1u);
    // The ACK echoes the To tag the challenge carried.
    QCOMPARE(sent[0].to()->tag(), "reg1");
    const SipMessage again = sent[1];
    QCOMPARE(again.method(), "INVITE");
    QCOMPARE(again.callId(), invite.callId());
    QCOMPARE(again.from()->tag(), invite.from()->tag());
    // The retry is a new transaction: CSeq 2 and a new branch, whatever CSeq the challenge
    // claimed, with the same Call-ID, From tag and offer.
    QCOMPARE(again.cseq()->number, 2u);
    QVERIFY(again.vias().front().branch() != invite.vias().front().branch());
    QVERIFY(again.header(answerHeader));
    QCOMPARE(again.body(), kOffer);
    QCOMPARE(again.header("Content-Type"), "application/sdp");
    // The challenge itself raises no event.
    QVERIFY(alice.takeEvents().empty());

    if (acceptAnswer) {
        SipMessage ringing = Registrar::reply(again, 180, "Ringing");
        alice.core.receive(ringing.serialize(), now);
        QCOMPARE(describe(alice.takeEvents()), QStringList{"Progress 180"});
        QVERIFY(alice.core.hasCall(a));
    } else {
        // A second challenge is ACKed but not retried. Only the 407 row reaches here, so the
        // expected text names 407 and its reason phrase.
        alice.core.receive(challenge(again), now);
        sent = alice.takeSent();
        QCOMPARE(sent.size(), 1u); // the ACK, no third INVITE
        QCOMPARE(describe(alice.takeEvents()), QStringList{"Failed " + kRemote + " 407 407 " + QString::fromStdString(reason)});
    }
}

// Alice puts the call on hold with a re-INVITE; later bob sends his own, checking both directions.
void TestInviteSession::reinvite()
{
    Call c;
    c.establish();
    const std::string hold = kOffer + "a=sendonly\r\n";
    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, hold, c.w.now));
    // While one re-offer is pending, another one is refused.
    QVERIFY(!c.w.alice.core.reoffer(c.aliceCall, hold, c.w.now)); // one at a time
    c.w.flush();
    auto bobEvents = c.w.bob.takeEvents();
    QCOMPARE(describe(bobEvents), QStringList{"RemoteOffer INVITE"});
    QCOMPARE(std::get<event::RemoteOffer>(bobEvents.front()).sdp, hold);
    // The remote SDP bob reports changes as soon as the offer arrives.
    QCOMPARE(c.w.bob.core.remoteSdp(c.bobCall), hold);

    QVERIFY(c.w.bob.core.answerOffer(c.bobCall, kAnswer + "a=recvonly\r\n", c.w.now));
    // A pending offer can be answered only once.
    QVERIFY(!c.w.bob.core.answerOffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    const auto aliceEvents = c.w.alice.takeEvents();
    QCOMPARE(describe(aliceEvents), QStringList{"ReofferAnswered"});
    QCOMPARE(std::get<event::ReofferAnswered>(aliceEvents.front()).sdp, kAnswer + "a=recvonly\r\n");
    // A re-INVITE gets no 180: just the 200 and the ACK.
    QCOMPARE(c.w.log, QStringList({"alice> INVITE", "bob> 200 INVITE", "alice> ACK"}));
    // The ACK stopped bob's repeats.
    c.w.log.clear();
    c.w.advance(5s);
    QVERIFY(c.w.log.isEmpty());

    // Bob's own re-INVITE, refused by a filter on its way back.
    QVERIFY(c.w.bob.core.reoffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"RemoteOffer INVITE"});
    // The roles swap: alice answers bob's offer.
    c.w.alice.core.answerOffer(c.aliceCall, kOffer, c.w.now);
    c.w.flush();
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"ReofferAnswered"});
    QVERIFY(c.w.alice.core.established(c.aliceCall));
    QVERIFY(c.w.bob.core.established(c.bobCall));
}

// Bob refuses alice's added video offer, then accepts a plain one.
void TestInviteSession::refusedReoffer()
{
    // An offer we cannot answer is refused with 488; the call goes on with
    // the session it had, and a later offer is answered as usual.
    Call c;
    c.establish();
    const std::string before = c.w.bob.core.remoteSdp(c.bobCall);
    QVERIFY(!c.w.bob.core.rejectOffer(c.bobCall, c.w.now)); // nothing pending
    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, kOffer + "m=video 9 UDP/TLS/RTP/SAVPF 96\r\n", c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"RemoteOffer INVITE"});
    // rejectOffer sends the 488. After it, both another reject and an answer return false.
    QVERIFY(c.w.bob.core.rejectOffer(c.bobCall, c.w.now));
    QVERIFY(!c.w.bob.core.rejectOffer(c.bobCall, c.w.now));
    QVERIFY(!c.w.bob.core.answerOffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"ReofferFailed 488"});
    // Bob's view of the remote SDP returns to what it was before the refused offer.
    QCOMPARE(c.w.bob.core.remoteSdp(c.bobCall), before);
    QVERIFY(c.w.alice.core.established(c.aliceCall));
    QVERIFY(c.w.bob.core.established(c.bobCall));

    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, kOffer, c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"RemoteOffer INVITE"});
    QVERIFY(c.w.bob.core.answerOffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"ReofferAnswered"});
}

void TestInviteSession::reinviteGlare()
{
    // Both re-INVITE at once: each answers the other 491 and tries once
    // more after a wait. The callee's wait (0 to 2 s) ends while the caller
    // still waits (2.1 to 4 s), so the callee's second try is refused for
    // good; the caller's goes through.
    Call c;
    c.establish();
    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, kOffer, c.w.now));
    QVERIFY(c.w.bob.core.reoffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    QVERIFY(c.w.alice.takeEvents().empty());
    QVERIFY(c.w.bob.takeEvents().empty());
    QVERIFY(!c.w.alice.core.reoffer(c.aliceCall, kOffer, c.w.now)); // still one at a time
    // 2000 ms covers the callee's whole 0 to 2 s wait, whatever value was drawn, so bob's second
    // try has already been refused with 491.
    c.w.advance(2000ms);
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"ReofferFailed 491"});
    QVERIFY(c.w.alice.takeEvents().empty());
    // 2.099 s is below the 2.1 s lower bound of the caller's wait.
    c.w.advance(99ms); // 2.099 s: the caller has not sent again yet
    QVERIFY(c.w.bob.takeEvents().empty());
    // 4 s reaches the caller's upper bound, so her retry has arrived at bob.
    c.w.advance(1901ms); // 4 s
    QCOMPARE(describe(c.w.bob.takeEvents()), QStringList{"RemoteOffer INVITE"});
    QVERIFY(c.w.bob.core.answerOffer(c.bobCall, kAnswer, c.w.now));
    c.w.flush();
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"ReofferAnswered"});
    QVERIFY(c.w.alice.core.established(c.aliceCall));

    // A timeout also leaves the call up.
    c.w.filter = [](const Agent &, const SipMessage &m) { return !(m.isRequest() && m.method() == "INVITE"); };
    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, kOffer, c.w.now));
    c.w.advance(32s);
    // The timeout reports 408 and leaves the call established.
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"ReofferFailed 408"});
    QVERIFY(c.w.alice.core.established(c.aliceCall));
    // With the filter removed, a new re-offer goes through as usual.
    c.w.filter = nullptr;
    QVERIFY(c.w.alice.core.reoffer(c.aliceCall, kOffer, c.w.now));
    c.w.flush();
    c.w.bob.core.answerOffer(c.bobCall, kAnswer, c.w.now);
    c.w.flush();
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{"ReofferAnswered"});
}

void TestInviteSession::transportLost_data()
{
    // Each row gives the event text expected from alice and from bob; an empty bob column means
    // bob reports nothing.
    QTest::addColumn<int>("stage"); // 0 calling, 1 ringing, 2 confirmed
    QTest::addColumn<QString>("alice");
    QTest::addColumn<QString>("bob");
    // At stage 0 the INVITE is never flushed, so bob has no call and reports nothing.
    QTest::newRow("calling") << 0 << "Failed " + kSystem + " 0 Transport lost" << "";
    QTest::newRow("ringing") << 1 << "Failed " + kSystem + " 0 Transport lost" << "Failed " + kSystem + " 0 Transport lost";
    QTest::newRow("confirmed") << 2 << "Ended " + kSystem + " Transport lost" << "Ended " + kSystem + " Transport lost";
}

void TestInviteSession::transportLost()
{
    // Builds the call up to the row's stage, drops both transports at once, and checks events,
    // timers and recovery.
    QFETCH(int, stage);
    QFETCH(QString, alice);
    QFETCH(QString, bob);
    Call c;
    CallId a = 0;
    if (stage == 0) {
        a = *c.w.alice.core.invite(kBob, kOffer, c.w.now);
    } else if (stage == 1) {
        a = c.dial();
    } else {
        c.establish();
        a = c.aliceCall;
    }
    c.w.alice.takeEvents();
    c.w.bob.takeEvents();
    // Both transports fail at the same instant, so no message is exchanged. Calls not yet answered
    // report Failed, confirmed ones Ended, each with originator System.
    c.w.alice.core.transportDown(c.w.now);
    c.w.bob.core.transportDown(c.w.now);
    QCOMPARE(describe(c.w.alice.takeEvents()), QStringList{alice});
    QCOMPARE(describe(c.w.bob.takeEvents()), bob.isEmpty() ? QStringList{} : QStringList{bob});
    QVERIFY(!c.w.alice.core.hasCall(a));
    // No timer is left pending for the lost call.
    QVERIFY(!c.w.alice.core.nextDeadline());
    // Nothing can be done until the transport is back.
    QVERIFY(!c.w.alice.core.invite(kBob, kOffer, c.w.now));
    c.w.alice.core.transportUp(c.w.now);
    // Once the transport is back up, a new call can be placed.
    QVERIFY(c.w.alice.core.invite(kBob, kOffer, c.w.now));
}

QTEST_GUILESS_MAIN(TestInviteSession)
#include "tst_invitesession.moc"
