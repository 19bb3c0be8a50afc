// Registration: the REGISTER we send, the granted time and its refresh,
// Digest challenges, 423, failures with their causes, unregistering and
// the transport going away.

#include "sip/useragentcore.h"
#include "sipcorefixture.h"

#include <QtTest>

using namespace tellwick::sip;
using namespace tellwick::sip::testing;

namespace {

using Headers = QList<QPair<QString, QString>>;

// Builds a response to request through Registrar::reply and then appends each extra header in list
// order. Because headers are appended and never merged, grantedTime can pass two separate Contact
// headers. Names and values are converted from QString to std::string one pair at a time.
SipMessage reply(const SipMessage &request, int status, const std::string &reason, const Headers &headers = {})
{
    SipMessage r = Registrar::reply(request, status, reason);
    for (const auto &[name, value] : headers)
        r.addHeader(name.toStdString(), value.toStdString());
    return r;
}

// One agent with the transport up and its first REGISTER at hand.
struct Fixture
{
    // Bringing the transport up at the fixture's clock is what makes the agent send its first
    // REGISTER. Taking the sent frames right away means every test starts with that one initial
    // request waiting in sent.
    explicit Fixture(UserAgentConfig config = agentConfig("alice", "a")) : agent(std::move(config))
    {
        agent.core.transportUp(now);
        sent = agent.takeSent();
    }
    // The REGISTER just sent (there must be exactly one).
    SipMessage last()
    {
        // qFatal aborts the whole test run rather than failing one check, so a wrong frame count
        // is never silently read past.
        if (sent.size() != 1)
            qFatal("expected one frame, got %d", int(sent.size()));
        return sent.front();
    }
    // Feeds response to the core as wire text at the current clock. It then replaces sent with
    // whatever the agent sent in reaction, so sent never carries frames over from an earlier step.
    void answer(const SipMessage &response)
    {
        agent.core.receive(response.serialize(), now);
        sent = agent.takeSent();
    }
    // Moves the clock and ticks the core so that every timer due by the new time fires. For
    // example, advance(59999ms) followed by advance(1ms) lands exactly on a 60 s deadline.
    void advance(Millis span)
    {
        now += span;
        agent.core.tick(now);
        sent = agent.takeSent();
    }

    Agent agent;
    // Milliseconds shared by every call into the core. Only advance moves it; answer and
    // unregister reuse the current value.
    Millis now{5000};
    // Frames the agent produced in reaction to the latest fixture step. The constructor, answer
    // and advance each overwrite it.
    std::vector<SipMessage> sent;
};

// Returns the Expires header text, or "-" when the header is absent. A missing header then fails a
// comparison against a number while showing a readable value.
QString expiresOf(const SipMessage &m)
{
    return QString::fromStdString(std::string(m.header("Expires").value_or("-")));
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestForm();
    void grantedTime_data();
    void grantedTime();
    void digestFlow();
    void failures_data();
    void failures();
    void intervalTooBrief();
    void refreshFailure();
    void unregister_data();
    void unregister();
    void transportDownAndUp();
};

void TestRegistration::requestForm()
{
    UserAgentConfig config = agentConfig("alice", "a");
    // Extra contact parameters must show up in the Contact URI in the order given, right after
    // transport=ws, as the Contact pattern below checks.
    config.contactParams = {{"pn-provider", "fcm"}, {"pn-prid", "tok123"}, {"pn-param", "ombuofra-omibwzwoq-dras"}};
    Fixture f(std::move(config));
    const SipMessage reg = f.last();
    const QString via = QString::fromStdString(f.agent.core.viaHost());
    // The Via host is a lowercase letters-and-digits label followed by ".invalid". The Contact
    // pattern reuses this same host.
    QVERIFY(QRegularExpression("^[a-z0-9]+\\.invalid$").match(via).hasMatch());

    // One regular expression per serialized line, in the exact order the REGISTER must write them.
    // [a-z0-9]+ stands for generated values such as the branch, tags, Call-ID and contact user.
    // Expires: 120 is the time the agent asks for when nothing else applies.
    const QStringList patterns = {
        "REGISTER sip:voice.example.com SIP/2.0",
        "Via: SIP/2.0/WSS " + QRegularExpression::escape(via) + ";branch=z9hG4bK[a-z0-9]+",
        "Max-Forwards: 70",
        "From: \"Tellwick\" <sip:alice@voice.example.com>;tag=[a-z0-9]+",
        "To: <sip:alice@voice.example.com>",
        "Call-ID: [a-z0-9]+",
        "CSeq: 1 REGISTER",
        "Contact: <sip:[a-z0-9]+@" + QRegularExpression::escape(via)
            + ";transport=ws;pn-provider=fcm;pn-prid=tok123;pn-param=ombuofra-omibwzwoq-dras>",
        "User-Agent: Tellwick-Softphone-Kestrel/0\\.1",
        "Allow: INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS",
        "Expires: 120",
        "Content-Length: 0",
    };
    // SkipEmptyParts drops the empty pieces after the final blank line. The count therefore equals
    // the request line plus the header lines of a body-less message.
    const QStringList lines = QString::fromStdString(reg.serialize()).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), patterns.size());
    // Each line must match its pattern in full, anchored with ^ and $. Only the request line is
    // escaped, because it holds dots and no generated part. QVERIFY2 prints the line that failed.
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(QRegularExpression("^" + (i == 0 ? QRegularExpression::escape(patterns[i]) : patterns[i]) + "$")
                     .match(lines[i])
                     .hasMatch(),
                 qPrintable(lines[i]));
    // contactUri() must equal the URI inside the Contact header; grantedTime relies on this when
    // it substitutes CONTACTURI.
    QCOMPARE(QString::fromStdString(f.agent.core.contactUri()),
             QString::fromStdString(std::string(NameAddr::parse(*reg.header("Contact"))->uriText())));

    // The answer to a challenge: same Call-ID, next CSeq, new branch, credentials.
    f.answer(reply(reg, 401, "Unauthorized",
                   {{"WWW-Authenticate", "Digest realm=\"voice.example.com\", nonce=\"n1\", qop=\"auth\""}}));
    const SipMessage again = f.last();
    QCOMPARE(again.callId(), reg.callId());
    QCOMPARE(again.cseq()->number, 2u);
    QVERIFY(again.vias().front().branch() != reg.vias().front().branch());
    // The From tag survives the retry, just as the Call-ID does.
    QCOMPARE(again.from()->tag(), reg.from()->tag());
    const QString auth = QString::fromStdString(std::string(again.header("Authorization").value_or("")));
    QVERIFY(auth.startsWith("Digest username=\"alice\""));
    QVERIFY(auth.contains("uri=\"sip:voice.example.com\""));
    // The string secret-alice must not appear anywhere in the Authorization header.
    QVERIFY(!auth.contains("secret-alice"));
}

void TestRegistration::grantedTime_data()
{
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<int>("granted");

    // Of two Contact headers, the expires on the one equal to ours (60) wins over another
    // contact's 999 and over the Expires header's 300.
    QTest::newRow("own contact expires wins") << Headers{{"Contact", "<sip:other@x.invalid>;expires=999"},
                                                         {"Contact", "CONTACT;expires=60"},
                                                         {"Expires", "300"}}
                                              << 60;
    // The registrar may hand our contact back with an added alias parameter. Our contact must
    // still be recognised, and its expires=90 taken.
    QTest::newRow("Kamailio alias on our contact") << Headers{{"Contact", "<CONTACTURI;alias=127.0.0.1~40112~6>;expires=90"}}
                                                   << 90;
    QTest::newRow("Expires header") << Headers{{"Expires", "300"}} << 300;
    // With no matching Contact expires and no Expires header, the granted time falls back to the
    // 120 s that was requested.
    QTest::newRow("nothing: what we asked") << Headers{} << 120;
}

void TestRegistration::grantedTime()
{
    QFETCH(Headers, headers);
    QFETCH(int, granted);

    Fixture f;
    const SipMessage reg = f.last();
    const QString contact = QString::fromStdString(std::string(*reg.header("Contact")));
    const QString uri = QString::fromStdString(f.agent.core.contactUri());
    // CONTACTURI is replaced before CONTACT because CONTACT is a prefix of it. In the other order,
    // the shorter placeholder would mangle the longer one.
    for (auto &[name, value] : headers)
        value.replace("CONTACTURI", uri).replace("CONTACT", contact);
    f.answer(reply(reg, 200, "OK", headers));

    const auto registered = f.agent.take<event::Registered>();
    QCOMPARE(registered.size(), 1u);
    QCOMPARE(registered.front().expires, granted);
    QVERIFY(f.agent.core.registered());

    // The refresh goes out at half the granted time, not before.
    QCOMPARE(f.agent.core.nextDeadline(), f.now + Millis(granted * 500));
    // granted * 500 is half the grant in milliseconds; for 60 s that is 30000 ms. Stepping to
    // 29999 ms must send nothing, and the final millisecond must send exactly one REGISTER.
    f.advance(Millis(granted * 500 - 1));
    QVERIFY(f.sent.empty());
    f.advance(1ms);
    const SipMessage refresh = f.last();
    QCOMPARE(refresh.method(), "REGISTER");
    QCOMPARE(refresh.callId(), reg.callId());
    // The refresh keeps the Call-ID, takes the next CSeq, and asks for 120 again regardless of
    // what was granted.
    QCOMPARE(refresh.cseq()->number, reg.cseq()->number + 1);
    QCOMPARE(expiresOf(refresh), "120");
}

void TestRegistration::digestFlow()
{
    // Against the registrar fixture: challenge, answer, accepted; the refresh
    // reuses the nonce with the next nonce count and is not challenged again.
    Wire w;
    // Brings both agents up against the registrar. Each is challenged once and then accepted,
    // which gives the counts of 2.
    w.up();
    QCOMPARE(w.registrar.challenged, 2); // one per agent
    QCOMPARE(w.registrar.accepted, 2);
    QVERIFY(w.alice.core.registered());
    QCOMPARE(w.alice.take<event::Registered>().size(), 1u);

    // After 60 s each agent has refreshed once. accepted goes from 2 to 4 while challenged stays
    // at 2, so the refresh's reused nonce was taken without a new challenge.
    w.advance(60s);
    QCOMPARE(w.registrar.challenged, 2);
    QCOMPARE(w.registrar.accepted, 4);
    QCOMPARE(w.alice.take<event::Registered>().size(), 1u);
}

void TestRegistration::failures_data()
{
    QTest::addColumn<QList<int>>("statuses"); // the registrar's answers in turn; 0 = silence, -401 = stale nonce
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("requests");

    // The first 401 is the challenge. A second plain 401 means the credentials were refused, which
    // fails with two requests sent.
    const QList<int> refused{401, 401};
    QTest::newRow("403") << QList<int>{403} << "403 Forbidden" << 1;
    QTest::newRow("404") << QList<int>{404} << "404 Not Found" << 1;
    QTest::newRow("credentials refused") << refused << "Authentication failed (401 Unauthorized)" << 2;
    QTest::newRow("proxy credentials refused") << QList<int>{407, 407}
                                               << "Authentication failed (407 Proxy Authentication Required)" << 2;
    // The stale 401 is retried once with the new nonce. A second stale 401 fails, making three
    // requests in all.
    QTest::newRow("stale nonce retried once") << QList<int>{401, -401, -401} << "Authentication failed (401 Unauthorized)" << 3;
    QTest::newRow("challenge then 403") << QList<int>{401, 403} << "403 Forbidden" << 2;
    QTest::newRow("500") << QList<int>{500} << "500 Server Internal Error" << 1;
    // The single request goes unanswered for 32 s.
    QTest::newRow("timeout") << QList<int>{0} << "Request timeout" << 1;
    QTest::newRow("timeout after challenge") << QList<int>{401, 0} << "Request timeout" << 2;
}

void TestRegistration::failures()
{
    QFETCH(QList<int>, statuses);
    QFETCH(QString, cause);
    QFETCH(int, requests);

    const QMap<int, std::string> reasons{{401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
                                         {407, "Proxy Authentication Required"}, {500, "Server Internal Error"}};
    Fixture f;
    int sentRequests = 0;
    // Each status answers the request currently in sent. sentRequests also counts a request that
    // is left unanswered.
    for (int status : statuses) {
        const SipMessage reg = f.last();
        ++sentRequests;
        if (status == 0) {
            // The timeout must fire exactly at 32 s: one millisecond earlier no event exists, and
            // the last millisecond brings the failure.
            f.advance(32s - 1ms);
            QVERIFY(f.agent.takeEvents().empty());
            f.advance(1ms);
            break;
        }
        Headers h;
        // -401 is turned into a 401 before the reply is built, so the reasons lookup and the
        // status line both use 401. Its challenge carries stale=true and the new nonce n2.
        if (status == -401) {
            status = 401;
            h = {{"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=true"}};
        } else if (status == 401)
            h = {{"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\""}};
        // A 407 carries its challenge in Proxy-Authenticate rather than WWW-Authenticate.
        if (status == 407)
            h = {{"Proxy-Authenticate", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\""}};
        f.answer(reply(reg, status, reasons.value(status), h));
    }
    QCOMPARE(sentRequests, requests);
    // After the final answer or the timeout, the agent sends nothing further.
    QVERIFY(f.sent.empty()); // no further attempt: never a loop
    const auto failed = f.agent.take<event::RegistrationFailed>();
    QCOMPARE(failed.size(), 1u);
    QCOMPARE(QString::fromStdString(failed.front().cause), cause);
    QVERIFY(!QString::fromStdString(failed.front().cause).contains("secret"));
    QVERIFY(!f.agent.core.registered());
    // A failed registration leaves no pending deadline.
    QVERIFY(!f.agent.core.nextDeadline());
}

void TestRegistration::intervalTooBrief()
{
    // 423 is retried once with Min-Expires; a second 423 fails.
    Fixture f;
    // The 423's Min-Expires of 600 becomes the Expires of the single retry.
    f.answer(reply(f.last(), 423, "Interval Too Brief", {{"Min-Expires", "600"}}));
    QCOMPARE(expiresOf(f.last()), "600");
    f.answer(reply(f.last(), 200, "OK", {{"Expires", "600"}}));
    QCOMPARE(f.agent.take<event::Registered>().front().expires, 600);

    // A fresh fixture whose retry meets a second 423. The agent gives up rather than trying 900,
    // and the cause comes from the last response.
    Fixture g;
    g.answer(reply(g.last(), 423, "Interval Too Brief", {{"Min-Expires", "600"}}));
    g.answer(reply(g.last(), 423, "Interval Too Brief", {{"Min-Expires", "900"}}));
    QVERIFY(g.sent.empty());
    QCOMPARE(g.agent.take<event::RegistrationFailed>().front().cause, "423 Interval Too Brief");
}

void TestRegistration::refreshFailure()
{
    Fixture f;
    // With Expires 100 the refresh is due at 50 s, so advance(50s) produces the refresh REGISTER
    // that the 403 then answers.
    f.answer(reply(f.last(), 200, "OK", {{"Expires", "100"}}));
    QVERIFY(f.agent.core.registered());
    // Drops the events from the first registration so the take below sees only the refresh's
    // outcome.
    f.agent.takeEvents();
    f.advance(50s);
    f.answer(reply(f.last(), 403, "Forbidden"));
    QCOMPARE(f.agent.take<event::RegistrationFailed>().front().cause, "403 Forbidden");
    QVERIFY(!f.agent.core.registered());
}

void TestRegistration::unregister_data()
{
    QTest::addColumn<int>("status"); // 0 = no answer
    QTest::newRow("200") << 200;
    QTest::newRow("500") << 500;
    QTest::newRow("timeout") << 0;
}

void TestRegistration::unregister()
{
    QFETCH(int, status);
    Fixture f;
    const SipMessage reg = f.last();
    f.answer(reply(reg, 200, "OK"));
    f.agent.takeEvents();

    // unregister is called on the core directly rather than through the fixture, so the sent
    // frames are collected by hand on the next line.
    f.agent.core.unregister(f.now);
    f.sent = f.agent.takeSent();
    const SipMessage un = f.last();
    // Unregistering is a REGISTER for the same contact with Expires 0, in the same Call-ID at the
    // next CSeq. No event is reported until it completes.
    QCOMPARE(expiresOf(un), "0");
    QCOMPARE(un.header("Contact"), reg.header("Contact"));
    QCOMPARE(un.callId(), reg.callId());
    QCOMPARE(un.cseq()->number, reg.cseq()->number + 1);
    QVERIFY(f.agent.takeEvents().empty());

    // Whether the answer is 200, 500, or nothing for 32 s, exactly one Unregistered event follows.
    if (status)
        f.answer(reply(un, status, status == 200 ? "OK" : "Server Internal Error"));
    else
        f.advance(32s);
    const auto events = f.agent.takeEvents();
    QCOMPARE(events.size(), 1u);
    QVERIFY(std::holds_alternative<event::Unregistered>(events.front()));
    QVERIFY(!f.agent.core.registered());
    QVERIFY(!f.agent.core.nextDeadline()); // no refresh left behind
}

void TestRegistration::transportDownAndUp()
{
    Fixture f;
    const SipMessage first = f.last();
    f.answer(reply(first, 200, "OK"));
    f.agent.takeEvents();

    // Losing the transport drops the registration with no event, no pending deadline and nothing
    // sent.
    f.agent.core.transportDown(f.now);
    QVERIFY(f.agent.takeEvents().empty()); // forgotten silently
    QVERIFY(!f.agent.core.registered());
    QVERIFY(!f.agent.core.nextDeadline());
    QVERIFY(f.agent.takeSent().empty());

    // Bringing the transport back up re-registers at once, in the same Call-ID with a higher CSeq.
    f.agent.core.transportUp(f.now);
    f.sent = f.agent.takeSent();
    const SipMessage again = f.last();
    QCOMPARE(again.method(), "REGISTER");
    QCOMPARE(again.callId(), first.callId());
    QVERIFY(again.cseq()->number > first.cseq()->number);
    f.answer(reply(again, 200, "OK"));
    QCOMPARE(f.agent.take<event::Registered>().size(), 1u);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "tst_registration.moc"
