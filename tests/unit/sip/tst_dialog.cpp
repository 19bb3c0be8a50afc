// Dialogs against Kamailio-shaped traffic: route sets (Record-Route in
// order for the UAS, reversed for the UAC, strict routing), the remote
// target sent back byte for byte, CSeq order, target refresh and the
// requests that match no dialog.

#include "sip/useragentcore.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

const std::string kSdp = "v=0\r\no=bob 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n";
const std::string kAlias = "sip:bob@127.0.0.1:5070;transport=udp;alias=127.0.0.1~40112~6";
const std::string kRrWs = "<sip:127.0.0.1:8443;transport=ws;r2=on;lr=on;ftag=bt1>";
const std::string kRrUdp = "<sip:127.0.0.1;r2=on;lr=on;ftag=bt1>";

std::string frame(const std::vector<std::string> &lines, const std::string &body = {})
{
    std::string s;
    for (const std::string &l : lines)
        s += l + "\r\n";
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

QStringList routesOf(const SipMessage &m)
{
    QStringList out;
    for (std::string_view v : m.headerValues("Route"))
        out << QString::fromStdString(std::string(v));
    return out;
}

// Alice registered; frames from "Kamailio" are written by hand.
struct Fixture
{
    Fixture() : alice(agentConfig("alice", "a"))
    {
        alice.core.transportUp(now);
        alice.takeSent();
    }
    std::vector<SipMessage> receive(const std::string &frame)
    {
        alice.core.receive(frame, now);
        return alice.takeSent();
    }

    // An INVITE from bob as Kamailio relays it to us.
    std::string incomingInvite(const std::string &cseq = "10")
    {
        return frame({"INVITE " + alice.core.contactUri() + " SIP/2.0",
                      "Record-Route: " + kRrWs,
                      "Record-Route: " + kRrUdp,
                      "Via: SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bKkam1",
                      "Via: SIP/2.0/UDP 127.0.0.1:5070;rport=5070;branch=z9hG4bKbs1",
                      "Max-Forwards: 69",
                      "From: <sip:bob@voice.example.com>;tag=bt1",
                      "To: <sip:alice@voice.example.com>",
                      "Call-ID: kamcall1",
                      "CSeq: " + cseq + " INVITE",
                      "Contact: <" + kAlias + ">",
                      "Content-Type: application/sdp"},
                     kSdp);
    }
    // An in-dialog request from bob in the call incomingInvite() made.
    std::string inDialog(const std::string &method, int cseq, const std::string &toTag, const std::string &branch,
                         const std::vector<std::string> &extra = {}, const std::string &body = {})
    {
        std::vector<std::string> lines{method + " " + alice.core.contactUri() + " SIP/2.0",
                                       "Via: SIP/2.0/WS  127.0.0.1:8080;branch=" + branch,
                                       "Max-Forwards: 69",
                                       "From: <sip:bob@voice.example.com>;tag=bt1",
                                       "To: <sip:alice@voice.example.com>" + (toTag.empty() ? "" : ";tag=" + toTag),
                                       "Call-ID: kamcall1",
                                       "CSeq: " + std::to_string(cseq) + " " + method};
        lines.insert(lines.end(), extra.begin(), extra.end());
        return frame(lines, body);
    }
    // Answers incomingInvite() and ACKs; returns our To tag.
    std::string establishIncoming()
    {
        auto sent = receive(incomingInvite());
        const std::string tag = *sent.at(0).to()->tag();
        call = alice.take<event::IncomingCall>().at(0).call;
        alice.core.answer(call, kSdp, now);
        alice.takeSent();
        receive(inDialog("ACK", 10, tag, "z9hG4bKkamack"));
        if (!alice.core.established(call))
            qFatal("not established");
        alice.takeEvents();
        return tag;
    }

    Agent alice;
    Millis now{0};
    CallId call = 0;
};

} // namespace

class TestDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void incomingThroughKamailio();
    void uacRouting_data();
    void uacRouting();
    void requestsOutsideDialogs_data();
    void requestsOutsideDialogs();
    void targetRefresh();
    void offerInAck_data();
    void offerInAck();
    void updateOffer();
};

void TestDialog::incomingThroughKamailio()
{
    Fixture f;
    auto sent = f.receive(f.incomingInvite());
    QCOMPARE(sent.size(), 1u);
    const SipMessage ringing = sent[0];
    QCOMPARE(ringing.statusCode(), 180);
    // Via lines come back as received, two spaces and all.
    QCOMPARE(ringing.headerValues("Via").at(0), "SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bKkam1");
    QCOMPARE(ringing.headerCount("Via"), 2);
    QCOMPARE(ringing.headerValues("Record-Route"), (std::vector<std::string_view>{kRrWs, kRrUdp}));
    const std::string tag = ringing.to()->tag().value_or("");
    QVERIFY(!tag.empty());
    QCOMPARE(ringing.callId(), "kamcall1");
    QCOMPARE(NameAddr::parse(*ringing.header("Contact"))->uriText(), f.alice.core.contactUri());
    const auto incoming = f.alice.take<event::IncomingCall>();
    QCOMPARE(incoming.size(), 1u);
    QCOMPARE(incoming[0].remoteUri, "sip:bob@voice.example.com");
    QCOMPARE(incoming[0].sdp, kSdp);

    // A retransmitted INVITE gets the 180 again and no second call.
    sent = f.receive(f.incomingInvite());
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].serialize(), ringing.serialize());
    QVERIFY(f.alice.takeEvents().empty());

    f.alice.core.answer(incoming[0].call, kSdp, f.now);
    sent = f.alice.takeSent();
    const SipMessage ok = sent.at(0);
    QCOMPARE(ok.statusCode(), 200);
    QCOMPARE(ok.to()->tag(), tag);
    QCOMPARE(ok.headerValues("Record-Route"), (std::vector<std::string_view>{kRrWs, kRrUdp}));
    QCOMPARE(ok.header("Content-Type"), "application/sdp");
    QCOMPARE(ok.header("Allow"), "INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS");
    // A retransmitted INVITE now gets the 200.
    QCOMPARE(f.receive(f.incomingInvite()).at(0).statusCode(), 200);

    QVERIFY(f.receive(f.inDialog("ACK", 10, tag, "z9hG4bKkamack")).empty());
    QCOMPARE(f.alice.take<event::Confirmed>().size(), 1u);

    // Our BYE: the Contact as received, the Record-Route in order.
    f.alice.core.hangup(incoming[0].call, f.now);
    const SipMessage bye = f.alice.takeSent().at(0);
    QCOMPARE(bye.requestUri(), kAlias);
    QCOMPARE(routesOf(bye), QStringList({QString::fromStdString(kRrWs), QString::fromStdString(kRrUdp)}));
    QCOMPARE(bye.header("From"), "<sip:alice@voice.example.com>;tag=" + tag);
    QCOMPARE(bye.header("To"), "<sip:bob@voice.example.com>;tag=bt1");
    QCOMPARE(bye.callId(), "kamcall1");
    QCOMPARE(bye.cseq()->method, "BYE");
    QVERIFY(bye.header("Contact") == std::nullopt);
    QVERIFY(bye.vias().front().branch()->starts_with("z9hG4bK"));
}

void TestDialog::uacRouting_data()
{
    QTest::addColumn<QStringList>("recordRoute"); // as the 200 carries it
    QTest::addColumn<QString>("requestUri");
    QTest::addColumn<QStringList>("routes");

    const QString alias = QString::fromStdString(kAlias);
    QTest::newRow("no Record-Route") << QStringList{} << alias << QStringList{};
    QTest::newRow("Kamailio doubled") << QStringList{QString::fromStdString(kRrUdp), QString::fromStdString(kRrWs)}
                                      << alias
                                      << QStringList{QString::fromStdString(kRrWs), QString::fromStdString(kRrUdp)};
    QTest::newRow("one line, two values") << QStringList{"<sip:p1.example.com;lr>, <sip:p2.example.com;lr>"} << alias
                                          << QStringList{"<sip:p2.example.com;lr>", "<sip:p1.example.com;lr>"};
    QTest::newRow("strict first route") << QStringList{"<sip:p2.example.com;lr>", "<sip:strict.example.com>"}
                                        << "sip:strict.example.com"
                                        << QStringList{"<sip:p2.example.com;lr>", "<" + alias + ">"};
}

void TestDialog::uacRouting()
{
    QFETCH(QStringList, recordRoute);
    QFETCH(QString, requestUri);
    QFETCH(QStringList, routes);

    Fixture f;
    const CallId a = *f.alice.core.invite("sip:bob@voice.example.com", kSdp, f.now);
    const SipMessage invite = f.alice.takeSent().at(0);
    std::vector<std::string> lines{"SIP/2.0 200 OK"};
    for (const QString &rr : recordRoute)
        lines.push_back("Record-Route: " + rr.toStdString());
    lines.push_back("Via: " + std::string(*invite.header("Via")));
    lines.push_back("From: " + std::string(*invite.header("From")));
    lines.push_back("To: " + std::string(*invite.header("To")) + ";tag=bt9");
    lines.push_back("Call-ID: " + *invite.callId());
    lines.push_back("CSeq: 1 INVITE");
    lines.push_back("Contact: <" + kAlias + ">");
    lines.push_back("Content-Type: application/sdp");
    auto sent = f.receive(frame(lines, kSdp));
    QCOMPARE(sent.size(), 1u);
    const SipMessage ack = sent[0];
    QCOMPARE(ack.method(), "ACK");
    QCOMPARE(QString::fromStdString(ack.requestUri()), requestUri);
    QCOMPARE(routesOf(ack), routes);
    QCOMPARE(ack.cseq()->number, 1u);
    QVERIFY(ack.vias().front().branch() != invite.vias().front().branch());
    QCOMPARE(ack.to()->tag(), "bt9");
    QVERIFY(f.alice.core.established(a));

    f.alice.core.hangup(a, f.now);
    const SipMessage bye = f.alice.takeSent().at(0);
    QCOMPARE(bye.method(), "BYE");
    QCOMPARE(QString::fromStdString(bye.requestUri()), requestUri);
    QCOMPARE(routesOf(bye), routes);
    QCOMPARE(bye.cseq()->number, 2u);
    QCOMPARE(bye.header("From"), invite.header("From"));
}

void TestDialog::requestsOutsideDialogs_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("cseq");
    QTest::addColumn<QString>("toTag"); // "OURS" = the dialog's tag
    QTest::addColumn<int>("status");

    QTest::newRow("BYE with a lower CSeq") << "BYE" << 9 << "OURS" << 500;
    QTest::newRow("UPDATE with a lower CSeq") << "UPDATE" << 3 << "OURS" << 500;
    QTest::newRow("BYE with an equal CSeq") << "BYE" << 10 << "OURS" << 200;
    QTest::newRow("BYE to an unknown tag") << "BYE" << 11 << "nosuch" << 481;
    QTest::newRow("re-INVITE to an unknown tag") << "INVITE" << 11 << "nosuch" << 481;
    QTest::newRow("BYE without a To tag") << "BYE" << 11 << "" << 481;
    QTest::newRow("NOTIFY without a To tag") << "NOTIFY" << 11 << "" << 481;
    QTest::newRow("CANCEL of nothing") << "CANCEL" << 11 << "" << 481;
}

void TestDialog::requestsOutsideDialogs()
{
    QFETCH(QString, method);
    QFETCH(int, cseq);
    QFETCH(QString, toTag);
    QFETCH(int, status);

    Fixture f;
    const std::string tag = f.establishIncoming();
    const std::string to = toTag == "OURS" ? tag : toTag.toStdString();
    const auto sent = f.receive(f.inDialog(method.toStdString(), cseq, to, "z9hG4bKodd1"));
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), status);
    if (status == 481)
        QCOMPARE(sent[0].reasonPhrase(), "Call/Transaction Does Not Exist");
    QCOMPARE(sent[0].cseq()->method, method.toStdString());
    QCOMPARE(f.alice.core.established(f.call), status != 200);
}

void TestDialog::targetRefresh()
{
    // A re-INVITE with a new Contact moves the remote target; its offer is
    // answered with answerOffer(), the ACK ends the 200's repeats.
    Fixture f;
    const std::string tag = f.establishIncoming();
    const std::string moved = "sip:bob@127.0.0.1:5072;transport=udp;alias=127.0.0.1~40999~6";
    auto sent = f.receive(f.inDialog("INVITE", 11, tag, "z9hG4bKre1", {"Contact: <" + moved + ">", "Content-Type: application/sdp"}, kSdp));
    QVERIFY(sent.empty());
    const auto offers = f.alice.take<event::RemoteOffer>();
    QCOMPARE(offers.size(), 1u);
    QCOMPARE(offers[0].method, "INVITE");
    QCOMPARE(offers[0].sdp, kSdp);
    QVERIFY(f.alice.core.answerOffer(f.call, kSdp, f.now));
    sent = f.alice.takeSent();
    QCOMPARE(sent.at(0).statusCode(), 200);
    QCOMPARE(sent.at(0).body(), kSdp);
    QVERIFY(f.receive(f.inDialog("ACK", 11, tag, "z9hG4bKreack")).empty());
    f.now += 10s;
    f.alice.core.tick(f.now);
    QVERIFY(f.alice.takeSent().empty());

    // UPDATE without a body: a target refresh answered at once.
    const std::string again = "sip:bob@127.0.0.1:5074;transport=udp;alias=127.0.0.1~41000~6";
    sent = f.receive(f.inDialog("UPDATE", 12, tag, "z9hG4bKup1", {"Contact: <" + again + ">"}));
    QCOMPARE(sent.at(0).statusCode(), 200);
    QVERIFY(sent.at(0).header("Contact"));

    f.alice.core.hangup(f.call, f.now);
    QCOMPARE(f.alice.takeSent().at(0).requestUri(), again);
}

void TestDialog::offerInAck_data()
{
    QTest::addColumn<bool>("reinvite");
    QTest::addColumn<bool>("ackHasAnswer");
    for (const bool withAnswer : {true, false}) {
        const char *ack = withAnswer ? "answer in the ACK" : "ACK without the answer";
        QTest::addRow("initial INVITE without offer, %s", ack) << false << withAnswer;
        QTest::addRow("re-INVITE without offer, %s", ack) << true << withAnswer;
    }
}

void TestDialog::offerInAck()
{
    // An INVITE without a body asks us for the offer; the answer comes in
    // the ACK (RFC 3261 13.2.1).
    QFETCH(bool, reinvite);
    QFETCH(bool, ackHasAnswer);
    Fixture f;
    std::string tag;
    std::uint32_t cseq = 10;
    if (reinvite) {
        tag = f.establishIncoming();
        cseq = 11;
        QVERIFY(f.receive(f.inDialog("INVITE", 11, tag, "z9hG4bKre2")).empty());
        const auto offers = f.alice.take<event::RemoteOffer>();
        QCOMPARE(offers.size(), 1u);
        QCOMPARE(offers[0].sdp, "");
        QVERIFY(f.alice.core.answerOffer(f.call, kSdp, f.now));
    } else {
        std::string invite = f.incomingInvite();
        invite.replace(invite.find("Content-Type: application/sdp\r\n"), 31, "");
        invite = invite.substr(0, invite.find("Content-Length:")) + "Content-Length: 0\r\n\r\n";
        tag = *f.receive(invite).at(0).to()->tag();
        const auto calls = f.alice.take<event::IncomingCall>();
        QCOMPARE(calls.at(0).sdp, "");
        f.call = calls.at(0).call;
        QVERIFY(f.alice.core.answer(f.call, kSdp, f.now));
    }
    const SipMessage ok = f.alice.takeSent().at(0);
    QCOMPARE(ok.statusCode(), 200);
    QCOMPARE(ok.body(), kSdp);
    const std::string answer = "v=0\r\no=bob 2 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 4002 RTP/AVP 0\r\n";
    const std::string before = f.alice.core.remoteSdp(f.call);
    if (ackHasAnswer)
        QVERIFY(f.receive(f.inDialog("ACK", cseq, tag, "z9hG4bKack2", {"Content-Type: application/sdp"}, answer)).empty());
    else
        QVERIFY(f.receive(f.inDialog("ACK", cseq, tag, "z9hG4bKack2")).empty());
    const auto events = f.alice.takeEvents();
    const auto answers = eventsOf<event::RemoteAnswer>(events);
    // An ACK that owes the answer and lacks it is still reported (empty):
    // the call cannot go on without it.
    QCOMPARE(answers.size(), 1u);
    QCOMPARE(answers[0].sdp, ackHasAnswer ? answer : std::string());
    QCOMPARE(eventsOf<event::Confirmed>(events).size(), reinvite ? 0u : 1u);
    QCOMPARE(f.alice.core.remoteSdp(f.call), ackHasAnswer ? answer : before);
    QVERIFY(f.alice.core.established(f.call));
}

void TestDialog::updateOffer()
{
    Fixture f;
    const std::string tag = f.establishIncoming();
    QVERIFY(f.receive(f.inDialog("UPDATE", 11, tag, "z9hG4bKup2", {"Content-Type: application/sdp"}, kSdp)).empty());
    const auto offers = f.alice.take<event::RemoteOffer>();
    QCOMPARE(offers.size(), 1u);
    QCOMPARE(offers[0].method, "UPDATE");

    // A second offer while the first waits: 500 with Retry-After (RFC 3311 5.2).
    auto sent = f.receive(f.inDialog("INVITE", 12, tag, "z9hG4bKre3", {"Content-Type: application/sdp"}, kSdp));
    QCOMPARE(sent.at(0).statusCode(), 500);
    QVERIFY(sent.at(0).header("Retry-After"));

    QVERIFY(f.alice.core.answerOffer(f.call, kSdp, f.now));
    sent = f.alice.takeSent();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), 200);
    QCOMPARE(sent[0].cseq()->method, "UPDATE");
    QCOMPARE(sent[0].body(), kSdp);
    // A 200 to UPDATE is not repeated.
    f.now += 5s;
    f.alice.core.tick(f.now);
    QVERIFY(f.alice.takeSent().empty());
}

QTEST_GUILESS_MAIN(TestDialog)
#include "tst_dialog.moc"
