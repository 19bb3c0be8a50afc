// The line against a real Kamailio (tests/fixtures/with-kamailio): register,
// refuse, refresh, survive a server restart, take an incoming call, and send
// headers of the right form (the server accepts much that is wrong, so the
// forms are checked here on what left the socket).

#include "rigphone.h"

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

class TestLineRig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        // Objects released with deleteLater are deleted here, before the next test builds its own
        // Phone, so no line or transport from one test outlives it. The processEvents call then
        // runs whatever those deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void registersAndShowsIt()
    {
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        // This is read with no wait, so connectLine must set the connecting status before it
        // returns, not from a later event.
        QCOMPARE(phone.line().status(), QStringLiteral("Connecting…"));
        QVERIFY(phone.line().connecting());
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        QVERIFY(phone.line().registered());
        QVERIFY(!phone.line().connecting());
        QVERIFY(phone.logged(QStringLiteral("Transport: connecting")));
        QVERIFY(phone.logged(QStringLiteral("Transport: connected")));
        QVERIFY(phone.logged(QStringLiteral("Registered with the SIP server")));
        // The first REGISTER was challenged in the rig's realm and answered.
        const auto registers = phone.trace.requests("REGISTER");
        // At least two REGISTERs are expected: the unauthenticated first one and the answer to its
        // challenge. back() is the latest, which must carry Authorization; find gives npos when
        // the realm is not quoted as the rig's.
        QVERIFY(registers.size() >= 2);
        const auto auth = registers.back()->header("Authorization");
        QVERIFY(auth);
        QVERIFY(auth->find("realm=\"tellwick-rig\"") != std::string_view::npos);
    }

    // What we send, on the REGISTER, and on the MESSAGE and INVITE of a
    // registered line.
    void sentHeadersHaveTheirForms_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("pattern");

        // The Via and Contact hosts must be one lowercase alphanumeric label under the reserved
        // .invalid domain.
        const QString invalidHost = QStringLiteral("[a-z0-9]+\\.invalid");
        // Four rows are added per method, making twelve, and the four rows below bring the table
        // to sixteen.
        for (const char *m : {"REGISTER", "MESSAGE", "INVITE"}) {
            const QString method = QLatin1String(m);
            QTest::addRow("%s Via", m) << method << "Via"
                                       << QStringLiteral("^SIP/2\\.0/WSS %1;branch=z9hG4bK[A-Za-z0-9]+$").arg(invalidHost);
            // The From user is 1001 on REGISTER, which the phone sends. It is 1002 on MESSAGE and
            // INVITE, because those are read from the peer's trace. The domain is escaped so that
            // its dots match only literal dots.
            QTest::addRow("%s From", m) << method << "From"
                                        << QStringLiteral("^\"Tellwick\" <sip:%1@%2>;tag=[A-Za-z0-9]+$")
                                               .arg(m == QLatin1String("REGISTER") ? "1001" : "1002",
                                                    QRegularExpression::escape(rig("TELLWICK_RIG_DOMAIN")));
            QTest::addRow("%s User-Agent", m) << method << "User-Agent" << QStringLiteral("^Tellwick-Softphone-Kestrel/0\\.1$");
            QTest::addRow("%s Max-Forwards", m) << method << "Max-Forwards" << QStringLiteral("^70$");
        }
        // This pattern has no closing $, so anything may follow the bracket on REGISTER. The
        // INVITE Contact must end at the bracket.
        QTest::newRow("REGISTER Contact") << "REGISTER" << "Contact"
                                          << QStringLiteral("^<sip:[a-z0-9]+@%1;transport=ws>").arg(invalidHost);
        QTest::newRow("INVITE Contact") << "INVITE" << "Contact"
                                        << QStringLiteral("^<sip:[a-z0-9]+@%1;transport=ws>$").arg(invalidHost);
        QTest::newRow("REGISTER Expires") << "REGISTER" << "Expires" << QStringLiteral("^120$");
        // "@request-uri" is not a header name; the test below takes it to mean the request URI.
        QTest::newRow("REGISTER Request-URI") << "REGISTER" << "@request-uri"
                                              << QStringLiteral("^sip:%1$").arg(QRegularExpression::escape(rig("TELLWICK_RIG_DOMAIN")));
    }

    void sentHeadersHaveTheirForms()
    {
        QFETCH(QString, method);
        QFETCH(QString, header);
        QFETCH(QString, pattern);

        // REGISTER from the phone (TLS); MESSAGE from a peer line (the same user agent).
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        // The phone's own trace serves REGISTER. For MESSAGE and INVITE it is swapped for the
        // peer's, since those requests are sent by the peer, which runs the same user agent.
        Trace *trace = &phone.trace;
        std::unique_ptr<Peer> peer;
        if (method == QLatin1String("MESSAGE")) {
            peer = std::make_unique<Peer>(*phone.clock, QStringLiteral("1002"));
            QTRY_VERIFY_WITH_TIMEOUT(peer->registered, 10000);
            QVERIFY(peer->ua.sendMessage(aor(QStringLiteral("1001")), QStringLiteral("text/plain"), QStringLiteral("hello")));
            // The 405 reaching the peer shows the MESSAGE went through the server and its exchange
            // is over before the headers are read.
            QTRY_COMPARE_WITH_TIMEOUT(peer->trace.responses(peer->trace.received, 405, "MESSAGE"), 1, 10000);
            trace = &peer->trace;
        } else if (method == QLatin1String("INVITE")) {
            peer = std::make_unique<Peer>(*phone.clock, QStringLiteral("1002"));
            QTRY_VERIFY_WITH_TIMEOUT(peer->registered, 10000);
            QVERIFY(peer->ua.call(aor(QStringLiteral("1001")), CallOptions{}));
            // The phone hangs up the incoming call while it rings; the test expects an empty
            // string back. The peer's 480 then shows the INVITE transaction has finished.
            QTRY_VERIFY_WITH_TIMEOUT(phone.state->call()->hasCall(), 10000);
            QCOMPARE(qobject_cast<SipCall *>(phone.state->call()->call())->hangup(), QString());
            QTRY_VERIFY_WITH_TIMEOUT(peer->trace.responses(peer->trace.received, 480, "INVITE") == 1, 10000);
            trace = &peer->trace;
        }
        // Every request of the method is checked, challenged and resent ones included, not just
        // the last.
        const auto sent = trace->requests(method.toStdString());
        QVERIFY(!sent.empty());
        const QRegularExpression re(pattern);
        for (const sip::SipMessage *m : sent) {
            const std::string value = header == QLatin1String("@request-uri")
                ? m->requestUri()
                : std::string(m->header(header.toStdString()).value_or(""));
            QVERIFY2(re.match(QString::fromStdString(value)).hasMatch(), value.c_str());
        }
    }

    void wrongPasswordFailsWithItsCause()
    {
        Phone phone;
        // The distinctive password lets the log be searched for it later.
        const QString wrong = QStringLiteral("not-the-Pw-42");
        phone.fill(QStringLiteral("1001"), wrong);
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registration failed"), 10000);
        QVERIFY(!phone.line().registered());
        QVERIFY(!phone.line().connecting());
        const QStringList failed = phone.state->log()->lines().filter(QStringLiteral("Registration failed: "));
        QCOMPARE(failed.size(), 1);
        // Either refusal code is accepted, as the server may answer bad credentials with 401 or
        // 403.
        QVERIFY2(failed.first().contains(QStringLiteral("401")) || failed.first().contains(QStringLiteral("403")),
                 qPrintable(failed.first()));
        // Refused answers are not retried in a loop.
        QTest::qWait(300);
        // After 300 ms of real time, a retry loop would have sent more than three REGISTERs.
        QVERIFY(phone.trace.requests("REGISTER").size() <= 3);
        // The log must never contain the password, whatever message carried the failure.
        QVERIFY(!phone.state->log()->text().contains(wrong));
        // The account is kept for the next try.
        QCOMPARE(phone.line().password()->text(), wrong);
    }

    void registrationIsRefreshedBeforeItRunsOut()
    {
        // With a manual scheduler, time moves only through advance or setNow, so the test drives
        // the refresh timer.
        Phone phone(Scheduler::manual(QDateTime::currentDateTime()));
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        const std::size_t before = phone.trace.requests("REGISTER").size();
        const int okBefore = phone.trace.responses(phone.trace.received, 200, "REGISTER");
        // Walk the clock to just short of 120 s, letting the network answer
        // pings and requests between steps.
        for (int s = 0; s < 118; s += 2) {
            phone.clock->advance(2s);
            QTest::qWait(5);
        }
        // A new 200 shows the refresh was accepted, not just sent.
        QTRY_VERIFY_WITH_TIMEOUT(phone.trace.responses(phone.trace.received, 200, "REGISTER") > okBefore, 5000);
        const auto registers = phone.trace.requests("REGISTER");
        QVERIFY(registers.size() > before);
        // The refresh keeps the Call-ID and moves the CSeq on.
        QCOMPARE(registers.back()->callId(), registers.front()->callId());
        // front() is the first REGISTER and back() the refresh, so the comparison spans the whole
        // registration.
        QVERIFY(registers.back()->cseq()->number > registers.front()->cseq()->number);
        QCOMPARE(phone.line().status(), QStringLiteral("Registered"));
        // The refresh must reuse the open transport rather than reconnect.
        QVERIFY(!phone.logged(QStringLiteral("Transport: disconnected")));
    }

    // The system's time is set back or forward while the line is registered:
    // the refresh still leaves on time, not an hour late and not at once.
    void refreshIgnoresWallClockSteps_data()
    {
        QTest::addColumn<int>("stepSeconds");
        QTest::newRow("back an hour") << -3600;
        QTest::newRow("forward an hour") << 3600;
    }

    void refreshIgnoresWallClockSteps()
    {
        QFETCH(int, stepSeconds);
        Phone phone(Scheduler::manual(QDateTime::currentDateTime()));
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        const std::size_t before = phone.trace.requests("REGISTER").size();
        const int okBefore = phone.trace.responses(phone.trace.received, 200, "REGISTER");

        // The reading of now jumps by an hour either way while no time elapses. The refresh
        // deadline is expected to count only the advance steps that follow.
        phone.clock->setNow(phone.clock->now().addSecs(stepSeconds));
        for (int s = 0; s < 30; s += 2) {
            phone.clock->advance(2s);
            QTest::qWait(5);
        }
        // After 30 s nothing may have fired; a deadline kept in wall time would have fired at once
        // after the forward step.
        QCOMPARE(phone.trace.requests("REGISTER").size(), before); // nothing fired early
        // The stepping continues from 30 s to the same 118 s as the plain refresh test.
        for (int s = 30; s < 118; s += 2) {
            phone.clock->advance(2s);
            QTest::qWait(5);
        }
        QTRY_VERIFY_WITH_TIMEOUT(phone.trace.responses(phone.trace.received, 200, "REGISTER") > okBefore, 5000);
        QCOMPARE(phone.line().status(), QStringLiteral("Registered"));
    }

    void messageIsRefusedEveryTime()
    {
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        Peer peer(*phone.clock, QStringLiteral("1002"));
        QTRY_VERIFY_WITH_TIMEOUT(peer.registered, 10000);
        // Each wait targets the i-th 405, so the count is cumulative (1, 2, 3) and each MESSAGE
        // must get its own refusal.
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(peer.ua.sendMessage(aor(QStringLiteral("1001")), QStringLiteral("text/plain"), QStringLiteral("hi %1").arg(i)));
            QTRY_COMPARE_WITH_TIMEOUT(peer.trace.responses(peer.trace.received, 405, "MESSAGE"), i, 10000);
        }
        QCOMPARE(phone.logCount(QStringLiteral("SIP MESSAGE refused (405) — chat does not use SIP")), 3);
        // The refusal names what we do accept, and MESSAGE is not among it.
        for (const auto &m : phone.trace.sent)
            if (m.isResponse() && m.statusCode() == 405) {
                QCOMPARE(m.reasonPhrase(), std::string("Method Not Allowed"));
                const auto allow = m.header("Allow");
                QVERIFY(allow && allow->find("MESSAGE") == std::string_view::npos);
            }
    }

    void reconnectsAfterTheServerRestarts()
    {
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        // The count is taken before the restart so the later wait can ask for exactly one more
        // registration.
        const int registeredBefore = phone.logCount(QStringLiteral("Registered with the SIP server"));

        rigCtl(QStringLiteral("stop"));
        QTRY_VERIFY_WITH_TIMEOUT(phone.logged(QStringLiteral("Transport: disconnected")), 10000);
        // Real time passes here so at least one reconnect attempt runs while the server is down.
        QTest::qWait(1500); // at least one attempt finds nobody
        rigCtl(QStringLiteral("start"));
        // The longer timeout leaves room for reconnect attempts spaced out after failures.
        QTRY_COMPARE_WITH_TIMEOUT(phone.logCount(QStringLiteral("Registered with the SIP server")), registeredBefore + 1, 20000);
        QCOMPARE(phone.line().status(), QStringLiteral("Registered"));
        // Two connections at least: the first one and the one made after the restart.
        QVERIFY(phone.logCount(QStringLiteral("Transport: connected")) >= 2);
    }

    void incomingCallReachesTheHandlerAndIsRejectedWith480()
    {
        Phone phone;
        phone.fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone.line().connectLine();
        QTRY_COMPARE_WITH_TIMEOUT(phone.line().status(), QStringLiteral("Registered"), 10000);
        Peer peer(*phone.clock, QStringLiteral("1002"));
        QTRY_VERIFY_WITH_TIMEOUT(peer.registered, 10000);

        QVERIFY(peer.ua.call(aor(QStringLiteral("1001")), CallOptions{}));
        CallSession &session = *phone.state->call();
        QTRY_VERIFY_WITH_TIMEOUT(session.hasCall(), 10000);
        QCOMPARE(session.callState(), CallState::CallInitiation);
        auto *call = qobject_cast<SipCall *>(session.call());
        QVERIFY(call);
        QCOMPARE(call->direction(), CallDirection::Incoming);
        QCOMPARE(call->remoteIdentity(), QStringLiteral("1002"));
        // Waiting for the peer to see Progress means the phone's provisional answer left before
        // the hangup, so the hangup rejects a ringing call.
        QTRY_VERIFY_WITH_TIMEOUT(std::count(peer.states.begin(), peer.states.end(), CallState::Progress) > 0, 10000);

        QCOMPARE(call->hangup(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(std::count(peer.states.begin(), peer.states.end(), CallState::Failed) > 0, 10000);
        QVERIFY2(peer.cause.contains(QStringLiteral("480")), qPrintable(peer.cause));
        // Exactly one 480 is sent; a repeated rejection would count twice.
        QCOMPARE(phone.trace.responses(phone.trace.sent, 480, "INVITE"), 1);
        QTRY_COMPARE_WITH_TIMEOUT(session.callState(), CallState::Failed, 5000);
        // The peer's capture was released with its call.
        QCOMPARE(peer.media.liveCaptures(), 0);
    }
};

// The test runs with a QCoreApplication and no GUI, since the line needs only an event loop.
QTEST_GUILESS_MAIN(TestLineRig)
#include "tst_linerig.moc"
