// Line service requests against the reference line service over TLS on
// loopback: what the request carries, the three kinds of result, the log
// lines, quiet requests, the deadline, and a password that reaches no output.

#include "consolecapture.h"
#include "refservicerig.h"

#include "core/scheduler.h"
#include "service/lineapi.h"
#include "records/activitylog.h"
#include "ui/textfield.h"
#include "store/keyvaluestore.h"

#include <QTcpServer>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// serviceAnswers expects the service to accept this password for user 1001.
const QString Password = QStringLiteral("rig-1001-Pw");

// One scripted reply of the service and what lineCall makes of it.
struct ReplyCase {
    const char *name;
    int status;
    const char *contentType;
    QByteArray body;
    const char *result; // the line service result as JSON
    // An empty logLine means no log line is expected at all.
    const char *logLine; // the whole line, or a prefix ending in ": "
};

// The seeded service serves each case at casePath of its index. A 2xx reply that is not a JSON
// object, or cannot be read, becomes {"_error":0}. An error status goes into _error, and a string
// error member becomes _message. A Latin-1 é (0xE9) comes back as UTF-8 C3 A9.
const ReplyCase replyCases[] = {
    {"2xx object, members as sent", 200, "application/json", R"({"b":1,"a":[2],"c":null})",
     R"({"b":1,"a":[2],"c":null})", ""},
    {"201 is a success", 201, "application/json", R"({"id":7})", R"({"id":7})", ""},
    {"2xx list", 200, "application/json", "[1,2]", R"({"_error":0})", "Line settings unreachable: "},
    {"2xx empty body", 200, "application/json", "", R"({"_error":0})", "Line settings unreachable: "},
    {"2xx HTML", 200, "text/html", "<html></html>", R"({"_error":0})", "Line settings unreachable: "},
    {"2xx not UTF-8", 200, "application/json", "{\"a\":\"\xff\"}", R"({"_error":0})", "Line settings unreachable: "},
    {"404 not_found", 404, "application/json", R"({"error":"not_found"})", R"({"_error":404,"_message":"not_found"})",
     "Line settings: HTTP 404"},
    {"500 HTML", 500, "text/html", "<html><body>Oops</body></html>", R"({"_error":500})", "Line settings: HTTP 500"},
    {"error that is no string", 400, "application/json", R"({"error":{"code":1}})", R"({"_error":400})",
     "Line settings: HTTP 400"},
    {"error sentence", 422, "application/json", R"({"error":"That number is not valid."})",
     R"({"_error":422,"_message":"That number is not valid."})", "Line settings: HTTP 422"},
    {"refusal in a named charset", 403, "application/json; charset=iso-8859-1", "{\"error\":\"caf\xe9\"}",
     "{\"_error\":403,\"_message\":\"caf\xc3\xa9\"}", "Line settings: HTTP 403"},
    {"text without charset is Latin-1", 200, "text/plain", "{\"name\":\"caf\xe9\"}", "{\"name\":\"caf\xc3\xa9\"}",
     ""},
    {"JSON without charset is UTF-8", 200, "application/json", "{\"name\":\"caf\xc3\xa9\"}",
     "{\"name\":\"caf\xc3\xa9\"}", ""},
    {"unknown charset reads as Latin-1", 200, "application/json; charset=x-none", "{\"name\":\"caf\xe9\"}",
     "{\"name\":\"caf\xc3\xa9\"}", ""},
};

// For example, index 3 gives "/line/case/3". initTestCase and replies use the same index, so each
// script lines up with its case.
QString casePath(int index)
{
    return QStringLiteral("/line/case/%1").arg(index);
}

// The parts lineCall needs: a clock, the sign-in fields and a log.
struct Client {
    // Members are built in declaration order: dir, clock, store, log, the fields, then api. So
    // store finds dir, log finds clock and store, and api finds all of them. The sign-in lambda
    // reads the fields on every call, so setText before a call changes what is sent. A null clk
    // gets a new Scheduler.
    explicit Client(const QString &host, const QSslConfiguration &tls, std::unique_ptr<Scheduler> clk = nullptr)
        : clock(clk ? std::move(clk) : std::make_unique<Scheduler>())
        , store(dir.filePath(QStringLiteral("store.json")))
        , log(*clock, store)
        , uri(QStringLiteral("sip:1001@voice.example.com"))
        , user(QStringLiteral("1001"))
        , password(Password)
        , api(
              *clock, host, [this] { return LineApi::SignIn{uri.text(), user.text(), password.text()}; },
              [this](const QString &line) { log.write(line); })
    {
        api.http().setTlsConfiguration(tls);
        // Echo stays off so log lines do not reach the console; passwordNeverWritten turns it on
        // on purpose.
        log.setEchoEnabled(false);
    }

    LineResult call(const QString &path, json::Json extra = json::Json::object(), LineCallOptions options = {})
    {
        // Blocks until the coroutine finishes, so the result and its log line are both in place on
        // return.
        return QCoro::waitFor(api.lineCall(path, std::move(extra), options));
    }

    // The log's lines without their time stamps.
    QStringList logged() const
    {
        QStringList out;
        for (const QString &line : log.lines())
            out << line.mid(line.indexOf(QLatin1String("  ")) + 2);
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<Scheduler> clock;
    KeyValueStore store;
    ActivityLog log;
    TextField uri;
    TextField user;
    TextField password;
    LineApi api;
};

// Round-tripping through the parser makes comparisons ignore formatting and compare dumps only.
json::Json parsed(const char *text)
{
    return json::Json::parse(text);
}

} // namespace

class TestLineCall : public QObject
{
    Q_OBJECT
    TestCa m_ca;
    std::unique_ptr<RefService> m_service;

private Q_SLOTS:
    // Bodies travel as base64, so raw bytes such as 0xff or 0xe9 reach the service untouched
    // inside the JSON seed. "/line/echo" sends the request back, and "/line/stall" holds it
    // without answering.
    void initTestCase()
    {
        QVERIFY(m_ca.make());
        SeedJson seed = RefService::standardSeed();
        seed["scripted"] = SeedJson::array();
        int index = 0;
        for (const ReplyCase &c : replyCases) {
            seed["scripted"].push_back({{"path", casePath(index++).toStdString()},
                                        {"status", c.status},
                                        {"content_type", c.contentType},
                                        {"body_base64", c.body.toBase64().toStdString()}});
        }
        seed["scripted"].push_back({{"path", "/line/echo"}, {"echo", true}});
        seed["scripted"].push_back({{"path", "/line/stall"}, {"stall", true}});
        m_service = std::make_unique<RefService>(m_ca, seed);
        QVERIFY(m_service->start());
    }

    // Destroying the rig terminates the service, then kills it if it has not finished within 5 s.
    void cleanupTestCase() { m_service.reset(); }

    // The fallback domain is used whenever the address gives no host: no authority, blank,
    // unparseable, or a bare name. Otherwise the host is lowercased, and the user and port are
    // dropped.
    void domain_data()
    {
        QTest::addColumn<QString>("sipAddress");
        QTest::addColumn<QString>("domain");

        QTest::newRow("sip:user@host has no authority") << "sip:1001@pbx.example.net" << "voice.example.com";
        QTest::newRow("empty") << "" << "voice.example.com";
        QTest::newRow("blanks") << "   " << "voice.example.com";
        QTest::newRow("wss address with a path") << "wss://edge.example.net/sipws" << "edge.example.net";
        QTest::newRow("trimmed, port and user dropped")
            << "  https://me@Edge.Example.NET:8443/x " << "edge.example.net";
        QTest::newRow("does not parse") << "wss://exa mple.net/" << "voice.example.com";
        QTest::newRow("a bare host name") << "pbx.example.net" << "voice.example.com";
    }

    void domain()
    {
        QFETCH(QString, sipAddress);
        QFETCH(QString, domain);
        QCOMPARE(LineApi::domainFor(sipAddress, QStringLiteral("voice.example.com")), domain);
    }

    // What arrives at the service: the body's members in their order, the
    // credentials as the rules take them, and the content type.
    void requestBody()
    {
        // The echo reply holds the content type and body as received. The user name arrives
        // trimmed, the password arrives exactly as typed, the domain comes from the wss address,
        // and the extra members follow the credentials in the order they were inserted.
        Client client(m_service->host(), m_ca.trustOnlyThis());
        client.uri.setText(QStringLiteral("wss://edge.example.net/sipws"));
        client.user.setText(QStringLiteral("  1001 \t"));
        client.password.setText(QStringLiteral(" pass word "));
        json::Json extra = json::Json::object();
        extra["zeta"] = 1;
        extra["alpha"] = nullptr;
        extra["ids"] = {"31"};
        const LineResult result = client.call(QStringLiteral("/line/echo"), extra);
        QVERIFY(result && !result->contains("_error"));
        QCOMPARE((*result)["content_type"], "application/json");
        const json::Json &body = (*result)["body"];
        QCOMPARE(body.dump(),
                 R"({"username":"1001","domain":"edge.example.net","password":" pass word ","zeta":1,"alpha":null,"ids":["31"]})");
    }

    void replies_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(replyCases)); ++i)
            QTest::newRow(replyCases[i].name) << i;
    }

    // Each reply gives its result, with one log line, or none when quiet.
    void replies()
    {
        QFETCH(int, index);
        const ReplyCase &c = replyCases[index];
        // Each pass uses a new Client, so logged() holds only that pass's lines.
        for (const bool quiet : {false, true}) {
            Client client(m_service->host(), m_ca.trustOnlyThis());
            const LineResult result = client.call(casePath(index), json::Json::object(), {.quiet = quiet});
            QVERIFY(result);
            QCOMPARE(result->dump(), parsed(c.result).dump());
            const QString expected = QString::fromUtf8(c.logLine);
            if (quiet || expected.isEmpty()) {
                QCOMPARE(client.logged(), QStringList());
            } else {
                QCOMPARE(client.logged().size(), 1);
                // Unreachable lines end with a detail the table does not fix, so only their prefix
                // is compared.
                if (expected.endsWith(QLatin1String(": ")))
                    QVERIFY2(client.logged().first().startsWith(expected), qPrintable(client.logged().first()));
                else
                    QCOMPARE(client.logged().first(), expected);
            }
        }
    }

    // The service's own answers: the credentials are checked on every line
    // request, and a write is seen by the next read.
    void serviceAnswers()
    {
        Client client(m_service->host(), m_ca.trustOnlyThis());
        LineResult status = client.call(QStringLiteral("/line/status"));
        QVERIFY(status && !status->contains("_error"));
        QCOMPARE((*status)["e164"], "+35315550101");
        QVERIFY((*status)["brand"].is_object());

        // A single trailing space is enough for a 401: the password is sent without trimming.
        client.password.setText(Password + QLatin1Char(' '));
        QCOMPARE(client.call(QStringLiteral("/line/status"))->dump(), R"({"_error":401,"_message":"unauthorized"})");
        client.password.setText(Password);
        client.user.setText(QStringLiteral("1002"));
        QCOMPARE(client.call(QStringLiteral("/line/status"))->dump(), R"({"_error":401,"_message":"unauthorized"})");
        client.user.setText(QStringLiteral("1001"));

        // A mode write answers with the stored values, and the status call after it must show
        // them.
        const LineResult mode = client.call(QStringLiteral("/line/mode"), {{"ai_mode", "off"}, {"ring_seconds", 35}});
        QCOMPARE(mode->dump(), R"({"ai_mode":"off","ring_seconds":35})");
        status = client.call(QStringLiteral("/line/status"));
        QCOMPARE((*status)["ai_mode"], "off");
        QCOMPARE((*status)["ring_seconds"], 35);
        QCOMPARE(client.call(QStringLiteral("/line/mode"), {{"ai_mode", "later"}})->dump(),
                 R"({"_error":400,"_message":"bad_mode"})");
    }

    void noCredentials_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("no user name") << "" << "secret";
        QTest::newRow("user name of blanks") << "  \t" << "secret";
        QTest::newRow("no password") << "1001" << "";
    }

    // Without a user name or password nothing is sent and nothing logged.
    void noCredentials()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        // An empty user, a blank user or an empty password must make call return an empty result
        // before anything is sent.
        Client client(m_service->host(), m_ca.trustOnlyThis());
        client.user.setText(user);
        client.password.setText(password);
        // An unchanged service log after the call shows that no request reached the service.
        const QString before = m_service->log();
        QVERIFY(!client.call(QStringLiteral("/line/echo")));
        QCOMPARE(client.logged(), QStringList());
        QCOMPARE(m_service->log(), before);
    }

    void unreachable_data()
    {
        QTest::addColumn<bool>("closedPort");
        QTest::addColumn<bool>("trustTestCa");
        QTest::newRow("nothing listens") << true << true;
        QTest::newRow("certificate not trusted") << false << false;
    }

    void unreachable()
    {
        QFETCH(bool, closedPort);
        QFETCH(bool, trustTestCa);
        QString host = m_service->host();
        // The probe takes a free port and releases it when its scope ends, so nothing listens
        // there for the call.
        if (closedPort) {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        } // closed again here
        // The default configuration does not trust the test CA, so the TLS handshake fails.
        Client client(host, trustTestCa ? m_ca.trustOnlyThis() : QSslConfiguration::defaultConfiguration());
        const LineResult result = client.call(QStringLiteral("/line/status"));
        QCOMPARE(result->dump(), R"({"_error":0})");
        QCOMPARE(client.logged().size(), 1);
        QVERIFY(client.logged().first().startsWith(QLatin1String("Line settings unreachable: ")));
    }

    // A reply slower than the deadline is abandoned when the injected clock
    // passes it, not a moment before.
    void deadline_data()
    {
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("default 12 s") << 0 << "Line settings unreachable: No reply within 12 s";
        QTest::newRow("chat wait 35 s") << 35000 << "Line settings unreachable: No reply within 35 s";
    }

    void deadline()
    {
        QFETCH(int, timeoutMs);
        QFETCH(QString, logLine);
        // A manual clock moves only when advance is called, so the deadline is reached exactly
        // when the test chooses.
        Client client(m_service->host(), m_ca.trustOnlyThis(), Scheduler::manual(QDateTime::currentDateTime()));
        LineCallOptions options;
        // A timeoutMs of 0 keeps the default timeout, which the expected line puts at 12 s.
        if (timeoutMs)
            options.timeout = std::chrono::milliseconds(timeoutMs);
        // Earlier tests may already have stalled this path, so the count from before sets the
        // number to wait for.
        const auto held = m_service->log().count(QLatin1String("/line/stall 200 (held)"));

        QCoro::Task<LineResult> call = client.api.lineCall(QStringLiteral("/line/stall"), json::Json::object(), options);
        // The clock is advanced only once the service has the request, so the timeout cannot beat
        // the request's arrival.
        QVERIFY(m_service->waitForLog(QStringLiteral("/line/stall 200 (held)"), held + 1));
        // For the default case, 1 ms short of 12 s the call must still be pending; the last
        // millisecond then ends it.
        client.clock->advance(options.timeout - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(!call.isReady());
        client.clock->advance(1ms);
        const LineResult result = QCoro::waitFor(std::move(call));
        QCOMPARE(result->dump(), R"({"_error":0})");
        QCOMPARE(client.logged(), QStringList{logLine});
    }

    // The password goes into the request body and nowhere else: not into the
    // activity log, its stored copy, the console, Qt's messages or the
    // service's own log, whatever the outcome.
    void passwordNeverWritten()
    {
        // The trailing blank checks that the password is sent as typed. The search below looks for
        // the trimmed form, so a trimmed copy would be caught too.
        const QString secret = QStringLiteral("Zq7-never-shown-Pw ");
        SeedJson seed = RefService::standardSeed();
        seed["lines"][0]["password"] = secret.toStdString();
        // Replaces the shared scripts with a stall and a 500 HTML reply just for this service.
        seed["scripted"] = {{{"path", "/line/stall"}, {"stall", true}},
                            {{"path", "/line/broken"}, {"status", 500}, {"content_type", "text/html"}, {"body", "x"}}};
        // A service of its own, so its log holds only this test's requests.
        RefService service(m_ca, seed);
        QVERIFY(service.start());

        QString console;
        QStringList logLines;
        QByteArray stored;
        {
            ConsoleCapture capture;
            Client client(service.host(), m_ca.trustOnlyThis());
            client.log.setEchoEnabled(true);
            client.password.setText(secret);
            client.call(QStringLiteral("/line/status"));
            client.call(QStringLiteral("/line/devices"));
            client.call(QStringLiteral("/line/broken"));
            client.call(QStringLiteral("/line/nothing-here"));
            // The stall is abandoned after 300 ms on the real clock, which gives an unreachable
            // line.
            client.call(QStringLiteral("/line/stall"), json::Json::object(), {.timeout = 300ms});
            client.password.setText(secret + QLatin1Char('x'));
            client.call(QStringLiteral("/line/status"));
            Client untrusted(service.host(), QSslConfiguration::defaultConfiguration());
            untrusted.log.setEchoEnabled(true);
            untrusted.password.setText(secret);
            untrusted.call(QStringLiteral("/line/status"));
            // Flushed first, so the file read next holds the log's stored copy.
            client.store.flush();
            QFile file(client.dir.filePath(QStringLiteral("store.json")));
            if (file.open(QIODevice::ReadOnly))
                stored = file.readAll();
            logLines = client.log.lines() + untrusted.log.lines();
            // finish ends the capture and returns the console text from inside this block.
            console = capture.finish();
        }
        QCOMPARE(logLines.size(), 5); // HTTP 500, 404, unreachable, 401; and the untrusted one
        QVERIFY(console.contains(QLatin1String("Line settings: HTTP 500")));
        // The search uses the password without its trailing blank, which matches any copy with or
        // without it.
        const QString bare = secret.trimmed();
        QVERIFY2(!logLines.join(u'\n').contains(bare), qPrintable(logLines.join(u'\n')));
        QVERIFY2(!console.contains(bare), qPrintable(console));
        QVERIFY(!stored.contains(bare.toUtf8()));
        QVERIFY(!service.log().contains(bare));
    }
};

QTEST_GUILESS_MAIN(TestLineCall)
#include "tst_linecall.moc"
