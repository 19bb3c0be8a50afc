// The agent as a whole: requests it answers itself (OPTIONS, methods it
// refuses, extensions it lacks), MESSAGE in both directions, requests the
// parser refuses, and frames cut anywhere.

#include "sip/useragentcore.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

// The Allow value expected on OPTIONS and on every 405. It is compared as exact text, so the order
// and spacing of the methods matter.
const std::string kAllowValue = "INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS";

// Builds a complete request frame. The branch and Call-ID come from the method: "OPTIONS" gives
// branch z9hG4bKOPTIONS1 and Call-ID call-OPTIONS. The From tag is always bt1. The Via has two
// spaces after WS, and tests later expect that exact text echoed back.
std::string request(const std::string &method, const std::vector<std::string> &extra = {}, const std::string &body = {},
                    const std::string &uri = "sip:alice@voice.example.com")
{
    std::string s = method + " " + uri + " SIP/2.0\r\n"
                    "Via: SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bK" + method + "1\r\n"
                    "Max-Forwards: 69\r\n"
                    "From: \"Bob\" <sip:bob@voice.example.com>;tag=bt1\r\n"
                    "To: <sip:alice@voice.example.com>\r\n"
                    "Call-ID: call-" + method + "\r\n"
                    "CSeq: 1 " + method + "\r\n";
    // Extra headers go after CSeq and before Content-Length, so an extra Max-Forwards follows the
    // default one unless the caller removes it.
    for (const std::string &h : extra)
        s += h + "\r\n";
    // Content-Length counts the body's bytes: the body "hello" gives 5.
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return s;
}

// One agent, alice, with its transport up at time 0. The constructor throws away what transportUp
// sent, so each receive returns only the answers to that frame.
struct Fixture
{
    Fixture() : alice(agentConfig("alice", "a"))
    {
        alice.core.transportUp(now);
        alice.takeSent();
    }
    // Feeds one whole frame at the fixed time and returns everything the agent sent in reply.
    std::vector<SipMessage> receive(const std::string &frame)
    {
        alice.core.receive(frame, now);
        return alice.takeSent();
    }
    Agent alice;
    Millis now{0};
};

} // namespace

class TestUserAgentCore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answeredByTheCore_data();
    void answeredByTheCore();
    void incomingMessage();
    void sendMessage();
    void brokenRequests_data();
    void brokenRequests();
    void truncatedFrames();
};

void TestUserAgentCore::answeredByTheCore_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("expected"); // "Name: value" lines the response carries

    const QString allow = "Allow: " + QString::fromStdString(kAllowValue);
    QTest::newRow("OPTIONS") << "OPTIONS" << QStringList{} << 200 << "OK"
                             << QStringList{allow, "Accept: application/sdp"};
    // Methods the core knows but refuses get 405 with the same Allow list. A method it does not
    // know gets 501, with no header checked.
    for (const char *m : {"SUBSCRIBE", "PUBLISH", "INFO", "REGISTER", "PRACK"})
        QTest::newRow(m) << m << QStringList{} << 405 << "Method Not Allowed" << QStringList{allow};
    QTest::newRow("unknown method") << "FROB" << QStringList{} << 501 << "Not Implemented" << QStringList{};
    QTest::newRow("Require") << "INVITE" << QStringList{"Require: 100rel, timer"} << 420 << "Bad Extension"
                             << QStringList{"Unsupported: 100rel, timer"};
    QTest::newRow("Require on OPTIONS") << "OPTIONS" << QStringList{"Require: foo"} << 420 << "Bad Extension"
                                        << QStringList{"Unsupported: foo"};
    QTest::newRow("no hops left") << "INVITE" << QStringList{"Max-Forwards: 0"} << 483 << "Too Many Hops" << QStringList{};
    QTest::newRow("body not SDP") << "INVITE" << QStringList{"Content-Type: text/plain"} << 415
                                  << "Unsupported Media Type" << QStringList{"Accept: application/sdp"};
}

void TestUserAgentCore::answeredByTheCore()
{
    QFETCH(QString, method);
    QFETCH(QStringList, headers);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QFETCH(QStringList, expected);

    Fixture f;
    std::vector<std::string> extra;
    for (const QString &h : headers)
        extra.push_back(h.toStdString());
    // The body "hello" goes only with the text/plain row, so that row's 415 comes from a body
    // whose type is not SDP.
    std::string frame = request(method.toStdString(), extra, headers.contains("Content-Type: text/plain") ? "hello" : "");
    // 18 is the length of "Max-Forwards: 69\r\n" (16 visible characters plus CRLF). Removing it
    // leaves the extra "Max-Forwards: 0" as the request's only Max-Forwards.
    if (headers.contains("Max-Forwards: 0"))
        frame.replace(frame.find("Max-Forwards: 69\r\n"), 18, "");
    const auto sent = f.receive(frame);
    QCOMPARE(sent.size(), 1u);
    const SipMessage &r = sent[0];
    QCOMPARE(r.statusCode(), status);
    QCOMPARE(QString::fromStdString(r.reasonPhrase()), reason);
    // The response must copy the request's Via exactly, double space included, along with its
    // Call-ID and From tag. It must also add a To tag of its own.
    QCOMPARE(r.headerValues("Via").at(0), "SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bK" + method.toStdString() + "1");
    QCOMPARE(r.callId(), "call-" + method.toStdString());
    QCOMPARE(r.from()->tag(), "bt1");
    QVERIFY(r.to()->tag());
    for (const QString &line : expected) {
        const QString name = line.section(": ", 0, 0);
        // A missing header reads as "-", so the comparison fails with a readable value instead of
        // on an empty optional.
        QCOMPARE(QString::fromStdString(std::string(r.header(name.toStdString()).value_or("-"))), line.section(": ", 1));
    }
    // These requests are settled inside the core; nothing reaches the application as an event.
    QVERIFY(f.alice.takeEvents().empty());

    // A repeat of the request gets the same response again.
    const auto again = f.receive(frame);
    QCOMPARE(again.size(), 1u);
    // The repeat is compared byte for byte, so the response must reuse the same To tag and not
    // make a new one.
    QCOMPARE(again[0].serialize(), r.serialize());
}

// A MESSAGE gets no automatic answer. The application sees an IncomingMessage holding a request
// handle and must answer through respond.
void TestUserAgentCore::incomingMessage()
{
    Fixture f;
    QVERIFY(f.receive(request("MESSAGE", {"Content-Type: text/plain"}, "hello")).empty());
    const auto messages = f.alice.take<event::IncomingMessage>();
    QCOMPARE(messages.size(), 1u);
    QCOMPARE(messages[0].from, "sip:bob@voice.example.com");
    QCOMPARE(messages[0].contentType, "text/plain");
    QCOMPARE(messages[0].body, "hello");

    // An unknown handle (the real one plus one) is refused. The real handle works once, and a
    // second respond to it is refused.
    QVERIFY(!f.alice.core.respond(messages[0].request + 1, 405, {}, f.now));
    QVERIFY(f.alice.core.respond(messages[0].request, 405, {}, f.now));
    const auto sent = f.alice.takeSent();
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), 405);
    QCOMPARE(sent[0].reasonPhrase(), "Method Not Allowed");
    // A 405 built by respond carries the same Allow list that the core sends itself.
    QCOMPARE(sent[0].header("Allow"), kAllowValue);
    QVERIFY(sent[0].to()->tag());
    QVERIFY(!f.alice.core.respond(messages[0].request, 405, {}, f.now));
}

// Two agents joined by a Wire. The filter keeps the last request that crosses it and lets every
// message through.
void TestUserAgentCore::sendMessage()
{
    Wire w;
    w.up();
    SipMessage seen;
    w.filter = [&](const Agent &, const SipMessage &m) {
        if (m.isRequest())
            seen = m;
        return true;
    };
    // A target that is not a SIP URI is refused before anything is sent.
    QVERIFY(!w.alice.core.sendMessage("nonsense", "text/plain", "hi", w.now));
    QVERIFY(w.alice.core.sendMessage("sip:bob@voice.example.com", "text/plain", "hi bob", w.now));
    w.flush();
    QCOMPARE(seen.method(), "MESSAGE");
    QCOMPARE(seen.header("Content-Type"), "text/plain");
    QCOMPARE(seen.body(), "hi bob");
    // The outgoing MESSAGE has no Contact. Its To is the target in angle brackets, without a tag.
    QVERIFY(!seen.header("Contact"));
    QCOMPARE(seen.header("To"), "<sip:bob@voice.example.com>");
    const auto messages = w.bob.take<event::IncomingMessage>();
    QCOMPARE(messages.size(), 1u);
    QCOMPARE(messages[0].from, "sip:alice@voice.example.com");
    w.bob.core.respond(messages[0].request, 200, "OK", w.now);
    w.flush();
    // The log's last line shows bob's 200 reaching alice for the MESSAGE.
    QCOMPARE(w.log.last(), "bob> 200 MESSAGE");
}

void TestUserAgentCore::brokenRequests_data()
{
    QTest::addColumn<QString>("frame");
    // A status of 0 means the agent must send nothing at all.
    QTest::addColumn<int>("status"); // 0 = dropped

    const QString good = QString::fromStdString(request("INVITE"));
    QString shortBody = good;
    // shortBody claims 50 body bytes but sends none. noCallId and foldedVia are built from it, so
    // they carry the same wrong length as well.
    shortBody.replace("Content-Length: 0", "Content-Length: 50");
    QString noCallId = shortBody;
    noCallId.remove(QRegularExpression("Call-ID: [^\r]*\r\n"));
    QString badScheme = good;
    badScheme.replace("INVITE sip:alice@voice.example.com", "INVITE http://example.com/");
    QString foldedVia = shortBody;
    // Folding moves the Via's host onto a continuation line that begins with two spaces.
    foldedVia.replace("Via: SIP/2.0/WS  127.0.0.1:8080;", "Via: SIP/2.0/WS\r\n  127.0.0.1:8080;");

    QTest::newRow("body shorter than Content-Length") << shortBody << 400;
    QTest::newRow("folded Via") << foldedVia << 400;
    QTest::newRow("unsupported URI scheme") << badScheme << 416;
    // Without a Call-ID the frame is dropped and no response is sent.
    QTest::newRow("no Call-ID to answer with") << noCallId << 0;
    QTest::newRow("not SIP") << "hello world\r\n\r\n" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("broken response") << "SIP/2.0 200 OK\r\nVia: nonsense\r\n\r\n" << 0;
    // A well-formed 200 to a BYE this agent never sent, built with Registrar::reply; it must be
    // dropped silently.
    QTest::newRow("response to nothing") << QString::fromStdString(Registrar::reply(SipParser::parse(request("BYE")).message(), 200, "OK").serialize()) << 0;
}

void TestUserAgentCore::brokenRequests()
{
    QFETCH(QString, frame);
    QFETCH(int, status);
    Fixture f;
    const auto sent = f.receive(frame.toStdString());
    QVERIFY(f.alice.takeEvents().empty());
    // For dropped frames, only the absence of output is checked.
    if (!status) {
        QVERIFY(sent.empty());
        return;
    }
    // A rejected request is still answered to its sender: the response carries its Call-ID, CSeq
    // method, From tag and Via host.
    QCOMPARE(sent.size(), 1u);
    QCOMPARE(sent[0].statusCode(), status);
    QCOMPARE(sent[0].callId(), "call-INVITE");
    QCOMPARE(sent[0].cseq()->method, "INVITE");
    QCOMPARE(sent[0].from()->tag(), "bt1");
    QVERIFY(sent[0].header("Via")->find("127.0.0.1:8080") != std::string_view::npos);
}

// The capture starts after the INVITE's first flush, so it records bob's answer and what follows,
// plus the reoffer and the refer.
void TestUserAgentCore::truncatedFrames()
{
    // Every prefix of a call's frames, fed to an agent with a live call:
    // nothing may crash, and every frame sent back parses.
    Wire w;
    w.up();
    // invite returns an optional call id; it is dereferenced here on the assumption that the call
    // starts.
    const CallId a = *w.alice.core.invite("sip:bob@voice.example.com", "v=0\r\n", w.now);
    w.flush();
    w.bob.core.answer(w.bob.take<event::IncomingCall>().at(0).call, "v=0\r\n", w.now);
    std::vector<std::string> frames;
    w.filter = [&](const Agent &, const SipMessage &m) {
        frames.push_back(m.serialize());
        return true;
    };
    w.flush();
    w.alice.core.reoffer(a, "v=0\r\n", w.now);
    w.flush();
    w.alice.core.refer(a, "sip:carol@voice.example.com", w.now);
    w.flush();
    // Every prefix length, from 0 to the full frame, goes to both agents at the same time.
    QVERIFY(frames.size() >= 4);
    for (const std::string &frame : frames)
        for (std::size_t n = 0; n <= frame.size(); ++n) {
            w.alice.core.receive(std::string_view(frame).substr(0, n), w.now);
            w.bob.core.receive(std::string_view(frame).substr(0, n), w.now);
            // takeOutgoing drains what each agent queued after each prefix. On failure the message
            // shows the parser's reason and the frame.
            for (Agent *agent : {&w.alice, &w.bob})
                for (const std::string &out : agent->core.takeOutgoing())
                    QVERIFY2(SipParser::parse(out).ok(), (SipParser::parse(out).reason() + "\n" + out).c_str());
        }
}

QTEST_GUILESS_MAIN(TestUserAgentCore)
#include "tst_useragentcore.moc"
