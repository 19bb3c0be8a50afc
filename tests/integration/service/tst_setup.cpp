// Setting a device up from a setup link or a pairing code, codes for another
// device, and setup links delivered to the program, against the reference
// line service over TLS on loopback.

#include "fakecall.h"
#include "mainscreen.h"
#include "refservicerig.h"

#include "call/callsession.h"
#include "core/scheduler.h"
#include "line/lineconnection.h"
#include "links/deeplinklistener.h"
#include "media/mediaengine.h"
#include "service/devicesetup.h"
#include "service/lineapi.h"
#include "records/accountstore.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "shell/qmlmodules.h"
#include "ui/systemappearance.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTcpServer>
#include <QtTest>



using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// Filled into the line fields before most setups. A failed setup must leave all four as they were,
// and the delivered-link cases use its user "7" in the replace question. Clearing its password
// makes the line count as not signed in.
const AccountFields OldAccount{QStringLiteral("wss://old.example/sipws"), QStringLiteral("sip:7@old.example"),
                               QStringLiteral("7"), QStringLiteral("old-pw")};

// The main screen of one device, started, talking to `host`.
struct Phone : MainScreen {
    // The manual clock starts at 09:05, which is why the code note reads "Issued at 09:05". TLS
    // trust and the link channel are set before startUp, so requests made at start-up and a link
    // delivered at start-up already use them.
    Phone(const QString &host, const QSslConfiguration &tls, QObject *linkChannel = nullptr)
        : MainScreen({manualClock(QTime(9, 5)), host})
    {
        state->lineApi()->http().setTlsConfiguration(tls);
        // Set before startUp because deliveredLinks expects the listener's initial link to be
        // redeemed during start-up.
        state->setup()->setLinkChannel(linkChannel);
        state->startUp();
        // Start-up's own log lines are skipped by newLines, which only reads from this index on.
        mark = state->log()->lines().size();
    }
    // The state is shut down and then destroyed. Pending events are then processed while the
    // test's RefService still exists, because every test declares the service before the Phone.
    ~Phone()
    {
        state->shutDown();
        state.reset();
        QCoreApplication::processEvents();
    }

    DeviceSetup &setup() { return *state->setup(); }
    LineConnection &line() { return *state->line(); }

    // Types the account into the line fields as a user would. Nothing is saved here; only a setup
    // saves.
    void fill(const AccountFields &account)
    {
        line().server()->setText(account.server);
        line().uri()->setText(account.uri);
        line().user()->setText(account.user);
        line().password()->setText(account.password);
    }
    // Reads the fields back in AccountFields order (server, uri, user, password), so the result
    // compares directly with OldAccount or an expected account.
    AccountFields fields()
    {
        return {line().server()->text(), line().uri()->text(), line().user()->text(), line().password()->text()};
    }
    // Blocks until the account store's restore finishes. After a successful setup it must equal
    // the fields shown.
    std::optional<AccountFields> saved() { return QCoro::waitFor(state->accounts().restore()); }

    // Waits until the log holds `text` (a line written by a request that
    // runs on its own, as a delivered link's does).
    bool waitForLog(const QString &text)
    {
        // The log is held through a QPointer because it can be destroyed while waiting. The
        // predicate then returns true to stop the wait, and the trailing check turns that into a
        // false result.
        const QPointer<ActivityLog> log = state->log();
        return QTest::qWaitFor([&] { return !log || log->lines().join(u'\n').contains(text); }, 10'000) && log;
    }

    // The log lines written since start-up (or the last call), without stamps.
    QStringList newLines()
    {
        // Each returned line is the text after the first double space, which drops the stamp in
        // front of it.
        QStringList out;
        const QStringList &lines = state->log()->lines();
        for (qsizetype i = mark; i < lines.size(); ++i)
            out << lines.at(i).mid(lines.at(i).indexOf(QLatin1String("  ")) + 2);
        // Moving the mark means every log line is returned by exactly one call. setupLines
        // consumes lines too, so lines it filters out are gone for later newLines calls.
        mark = lines.size();
        return out;
    }

    // The new log lines that setup writes, leaving out those of the
    // connection that a taken account starts.
    QStringList setupLines()
    {
        // Prefixes of setup's own lines. "That " covers the not-a-link, unknown-link, gone-link,
        // unknown-code and suspended messages. "Setup " covers the failed and incomplete messages,
        // and "Too many" covers the 429 message.
        static const QStringList starts{QStringLiteral("Fetching"), QStringLiteral("Checking"),
                                        QStringLiteral("Account set up"), QStringLiteral("That "),
                                        QStringLiteral("Setup "), QStringLiteral("Too many")};
        QStringList out;
        // Anything else, such as lines from the connection a taken account starts, is dropped.
        for (const QString &line : newLines()) {
            if (std::any_of(starts.begin(), starts.end(), [&](const QString &s) { return line.startsWith(s); }))
                out << line;
        }
        return out;
    }

    // Index of the first log line not yet returned by newLines.
    qsizetype mark = 0;
};

// Exact log lines that setup writes; the cases compare whole sequences of these.
const QString Fetching = QStringLiteral("Fetching your account…");
const QString Checking = QStringLiteral("Checking that code…");
const QString NotALink = QStringLiteral("That does not look like a setup link or code.");
// Written when a setup-link token is unknown (404). It is also written for a bare text that is
// taken as a token.
const QString LinkUnknown = QStringLiteral(
    "That code was not recognised. Copy the WHOLE link, starting with https:// - a part of it on its own will not work.");
const QString LinkGone = QStringLiteral("That setup link has already been used or has expired. Ask for a new one.");
// Written for a 410 on a setup link, whether the link was used or has expired.
const QString CodeUnknown = QStringLiteral(
    "That code was not recognised, or it has already been used. Ask for a new one on the phone that is already set up.");
// Expected both for an empty password and for a missing sip_uri.
const QString Incomplete = QStringLiteral("Setup response was incomplete. Nothing changed.");
// Expected for a JSON array reply, for a pair reply of "[]", and for the very deeply nested reply.
const QString NotObject = QStringLiteral("Setup failed: The reply is not a JSON object");

// Builds one scripted reply entry for the reference service. The body is passed on as text with a
// JSON content type and is not parsed here.
SeedJson scriptedReply(const char *method, const char *path, int status, const char *body)
{
    return {{"method", method}, {"path", path}, {"status", status}, {"content_type", "application/json"},
            {"body", body}};
}

// Every member has surrounding spaces. The "spaces" row expects server, uri and user trimmed, and
// the password kept as "pw " with its trailing space.
const char *const AccountWithSpaces =
    R"({"server":" wss://edge.example/sipws ","sip_uri":" sip:9@edge.example","username":" 9 ","password":"pw "})";

// A service with the standard lines and the replies every case may use.
SeedJson seed(const QString &suspend = {}, int pairFailures = -1)
{
    SeedJson seed = RefService::standardSeed();
    // Each entry answers GET /p/<token> for the token named in its path. "stalled" holds the
    // request with no reply, and the deadline case uses it. "deep" wraps the server value in
    // 500000 opening and 500000 closing brackets, about a million bytes.
    seed["scripted"] = {
        scriptedReply("GET", "/p/broken", 500, R"({"error":"boom"})"),
        scriptedReply("GET", "/p/created", 201, R"({"server":"wss://x/sipws","sip_uri":"sip:9@x","username":"9","password":"p"})"),
        scriptedReply("GET", "/p/list", 200, "[1]"),
        scriptedReply("GET", "/p/nopass", 200, R"({"server":"wss://x/sipws","sip_uri":"sip:9@x","username":"9","password":""})"),
        scriptedReply("GET", "/p/nouri", 200, R"({"server":"wss://x/sipws","username":"9","password":"p"})"),
        scriptedReply("GET", "/p/spaces", 200, AccountWithSpaces),
        {{"method", "GET"}, {"path", "/p/stalled"}, {"stall", true}},
        scriptedReply("GET", "/p/deep", 200,
                      (R"({"sip_uri":"sip:9@x","username":"9","password":"p","server":)" + std::string(500000, '[')
                       + std::string(500000, ']') + "}")
                          .c_str()),
    };
    // The line whose username equals suspend is marked suspended. The suspended-line row passes
    // 1002, whose pairing code is SRGY2345.
    for (SeedJson &line : seed["lines"]) {
        if (line["username"] == suspend.toStdString())
            line["suspended"] = true;
    }
    // A negative value keeps the service's own limit. The 429 row passes 0, so even the first pair
    // attempt is refused.
    if (pairFailures >= 0)
        seed["limits"]["pair_failures"] = pairFailures;
    return seed;
}

} // namespace

// The CA member is made once and shared by every case. trustOnlyThis() limits each phone's TLS
// trust to it.
class TestSetup : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase()
    {
        // Registered before any case loads QML; anotherDeviceView needs it.
        registerQmlModules();
        QVERIFY(m_ca.make());
    }

    // Each row is one text given to provision. It records the service state it needs, the request
    // the service must log, the exact setup lines, and the user taken.
    void provision_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("suspend");
        QTest::addColumn<int>("pairFailures");
        QTest::addColumn<QString>("scriptedPair"); // a reply body for POST /pair at status 500, or 200 when "[]"
        QTest::addColumn<QString>("request");      // the request the service saw; empty: none
        QTest::addColumn<QStringList>("logs");
        QTest::addColumn<QString>("user");         // the account taken; empty: nothing changed

        // Returns the QTestData reference so each row's values can be streamed onto it.
        const auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        // Setup links
        row("bare token") << "reception-1001" << "" << -1 << "" << "GET /p/reception-1001 200"
                          << QStringList{Fetching, "Account set up for 1001"} << "1001";
        // Only the "p" query parameter counts. welcome.example is never contacted, and the token
        // goes to the service host.
        row("p beside other parameters, any host") << "https://welcome.example/start?utm=qr&p=surgery-1002" << ""
                                                   << -1 << "" << "GET /p/surgery-1002 200"
                                                   << QStringList{Fetching, "Account set up for 1002"} << "1002";
        // A token can also come from the path after /p/ of a full https link.
        row("token in the path of a link") << "https://{host}/p/office-1003" << "" << -1 << ""
                                           << "GET /p/office-1003 200"
                                           << QStringList{Fetching, "Account set up for 1003"} << "1003";
        // Without a scheme, a "?p=" parameter is still found, and the "#top" fragment is not part
        // of the token.
        row("bare text ending in p and a fragment") << "{host}/?p=reception-1001#top" << "" << -1 << ""
                                                    << "GET /p/reception-1001 200"
                                                    << QStringList{Fetching, "Account set up for 1001"} << "1001";
        row("unknown token: 404") << "no-such-token" << "" << -1 << "" << "GET /p/no-such-token 404"
                                  << QStringList{Fetching, LinkUnknown} << "";
        // With no scheme and no "p" parameter, the whole text is taken as a token. The request
        // path begins with the host's characters run together, so the service answers with an
        // unknown link.
        row("host without scheme runs together") << "{host}/p/reception-1001" << "" << -1 << ""
                                                 << "GET /p/127001" << QStringList{Fetching, LinkUnknown} << "";
        row("used link: 410") << "used-link" << "" << -1 << "" << "GET /p/used-link 410"
                              << QStringList{Fetching, LinkGone} << "";
        row("expired link: 410") << "expired-link" << "" << -1 << "" << "GET /p/expired-link 410"
                                 << QStringList{Fetching, LinkGone} << "";
        // Any failing status is reported with its number, here 500.
        row("link: 500") << "broken" << "" << -1 << "" << "GET /p/broken 500"
                         << QStringList{Fetching, "Setup failed (500). Try again shortly."} << "";
        // Only 200 is accepted; even 201 with a full account counts as a failure.
        row("link: 201 is not 200") << "created" << "" << -1 << "" << "GET /p/created 201"
                                    << QStringList{Fetching, "Setup failed (201). Try again shortly."} << "";
        row("link: a list") << "list" << "" << -1 << "" << "GET /p/list 200" << QStringList{Fetching, NotObject}
                            << "";
        row("link: empty password") << "nopass" << "" << -1 << "" << "GET /p/nopass 200"
                                    << QStringList{Fetching, Incomplete} << "";
        row("link: no sip_uri") << "nouri" << "" << -1 << "" << "GET /p/nouri 200"
                                << QStringList{Fetching, Incomplete} << "";
        row("members trimmed, password kept as sent") << "spaces" << "" << -1 << "" << "GET /p/spaces 200"
                                                      << QStringList{Fetching, "Account set up for 9"} << "9";
        // Plain http is refused before any request, so the only line written is NotALink and the
        // service logs no path.
        row("http:// refused") << "http://{host}/p/reception-1001" << "" << -1 << "" << ""
                               << QStringList{NotALink} << "";
        row("empty text") << "" << "" << -1 << "" << "" << QStringList{NotALink} << "";
        // Pairing codes
        row("code in lower case with a dash") << "rcpt-2345" << "" << -1 << "" << "POST /pair 200"
                                              << QStringList{Checking, "Account set up for 1001"} << "1001";
        row("unknown code: 404") << "ABCD2345" << "" << -1 << "" << "POST /pair 404"
                                 << QStringList{Checking, CodeUnknown} << "";
        // The digit 1 is outside the code alphabet checked in deviceCode, so this text is taken as
        // a link token instead of a code.
        row("the digit 1 makes a token") << "RCPT1345" << "" << -1 << "" << "GET /p/RCPT1345 404"
                                         << QStringList{Fetching, LinkUnknown} << "";
        row("suspended line: 403") << "SRGY2345" << "1002" << -1 << "" << "POST /pair 403"
                                   << QStringList{Checking, "That line has been suspended. Contact support."} << "";
        row("too many attempts: 429") << "RCPT2345" << "" << 0 << "" << "POST /pair 429"
                                      << QStringList{Checking, "Too many attempts from this connection. Wait a few minutes."}
                                      << "";
        // The scripted pair reply overrides the service's own handling of POST /pair.
        row("pair: 500") << "RCPT2345" << "" << -1 << R"({"error":"boom"})" << "POST /pair 500"
                         << QStringList{Checking, "Setup failed (500). Try again shortly."} << "";
        row("pair: not an object") << "RCPT2345" << "" << -1 << "[]" << "POST /pair 200"
                                   << QStringList{Checking, NotObject} << "";
        // Parsed iteratively, such a reply would overflow the stack when a
        // member is turned into text.
        row("link: nested half a million deep") << "deep" << "" << -1 << "" << "GET /p/deep 200"
                                                << QStringList{Fetching, NotObject} << "";
    }

    // A failure must change nothing: fields, setup field text and saved account stay as they were.
    // A success must show, clear and save the account.
    void provision()
    {
        QFETCH(QString, text);
        QFETCH(QString, suspend);
        QFETCH(int, pairFailures);
        QFETCH(QString, scriptedPair);
        QFETCH(QString, request);
        QFETCH(QStringList, logs);
        QFETCH(QString, user);

        SeedJson config = seed(suspend, pairFailures);
        if (!scriptedPair.isEmpty()) {
            // "[]" is scripted with status 200 to test a non-object body. Any other body is
            // scripted with status 500.
            const int status = scriptedPair == u"[]" ? 200 : 500;
            config["scripted"].push_back(scriptedReply("POST", "/pair", status, qPrintable(scriptedPair)));
        }
        RefService service(m_ca, config);
        QVERIFY(service.start());
        // The port is only known once the service has started, so {host} is replaced only now.
        text.replace(QStringLiteral("{host}"), service.host());

        Phone phone(service.host(), m_ca.trustOnlyThis());
        phone.fill(OldAccount);
        // A marker status. It tells whether provision touched the line status at all.
        phone.line().setStatus(QStringLiteral("before"));
        phone.setup().setupField()->setText(text);
        QCoro::waitFor(phone.setup().provision(text));

        QCOMPARE(phone.setupLines(), logs);
        QVERIFY(!phone.setup().settingUp());
        // An empty request column means the service saw no path at all; no '/' appears anywhere in
        // its log.
        if (request.isEmpty())
            QVERIFY2(!service.log().contains(u'/'), qPrintable(service.log()));
        else
            QVERIFY2(service.waitForLog(request), qPrintable(service.log()));

        if (user.isEmpty()) {
            QCOMPARE(phone.fields(), OldAccount);
            QCOMPARE(phone.setup().setupField()->text(), text);
            // A text refused before any request writes one line and leaves the status as "before".
            // Once a request was made, a failure leaves "Not connected".
            QCOMPARE(phone.line().status(), logs.size() == 1 ? QStringLiteral("before") : QStringLiteral("Not connected"));
            return;
        }
        AccountFields expected{QStringLiteral("wss://%1/sipws").arg(service.host()),
                               QStringLiteral("sip:%1@127.0.0.1").arg(user), user,
                               QStringLiteral("rig-%1-Pw").arg(user)};
        if (user == u"9")
            expected = {QStringLiteral("wss://edge.example/sipws"), QStringLiteral("sip:9@edge.example"),
                        QStringLiteral("9"), QStringLiteral("pw ")};
        QCOMPARE(phone.fields(), expected);
        // A successful setup clears the text field; a failed one keeps the text.
        QCOMPARE(phone.setup().setupField()->text(), QString());
        QCOMPARE(phone.saved(), expected);
    }

    // A link or code used once does not work again.
    void worksOnce()
    {
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        Phone phone(service.host(), m_ca.trustOnlyThis());
        // Used once, the link sets up 1001; a second use gets a 410 (LinkGone). The code gets
        // CodeUnknown on its second use.
        QCoro::waitFor(phone.setup().provision(QStringLiteral("reception-1001")));
        QCoro::waitFor(phone.setup().provision(QStringLiteral("reception-1001")));
        QCoro::waitFor(phone.setup().provision(QStringLiteral("RCPT2345")));
        QCoro::waitFor(phone.setup().provision(QStringLiteral("RCPT2345")));
        QCOMPARE(phone.setupLines(),
                 (QStringList{Fetching, "Account set up for 1001", Fetching, LinkGone, Checking,
                              "Account set up for 1001", Checking, CodeUnknown}));
    }

    // The setup requests have deadlines of their own, kept by the clock.
    void deadline_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("request");
        // "(held)" is how the service logs a request it keeps without answering.
        QTest::newRow("setup link, 20 s") << "stalled" << 20 << "GET /p/stalled 200 (held)";
        QTest::newRow("pairing code, 15 s") << "RCPT2345" << 15 << "POST /pair 200 (held)";
    }

    void deadline()
    {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        QFETCH(QString, request);
        SeedJson config = seed();
        // Pushed after the standard scripted replies so that POST /pair is also held, for the
        // pairing-code row.
        config["scripted"].push_back({{"method", "POST"}, {"path", "/pair"}, {"stall", true}});
        RefService service(m_ca, config);
        QVERIFY(service.start());
        Phone phone(service.host(), m_ca.trustOnlyThis());

        // Started without waiting, so the case can move the clock while the request is held.
        QCoro::Task<> setup = phone.setup().provision(text);
        // Waiting until the service holds the request makes sure the deadline is already running
        // before the clock moves.
        QVERIFY(service.waitForLog(request));
        QVERIFY(phone.setup().settingUp());
        QCOMPARE(phone.line().status(), QStringLiteral("Setting up…"));
        // One millisecond short of the deadline must not end the request: 20 s minus 1 ms leaves
        // the link row still pending.
        phone.clock->advance(std::chrono::seconds(seconds) - 1ms);
        QCoreApplication::processEvents();
        QVERIFY(!setup.isReady());
        // The last millisecond reaches the deadline exactly, so the task finishes with the timeout
        // message naming its seconds, e.g. "No reply within 20 s".
        phone.clock->advance(1ms);
        QCoro::waitFor(std::move(setup));
        QCOMPARE(phone.newLines().last(), QStringLiteral("Setup failed: No reply within %1 s").arg(seconds));
        QVERIFY(!phone.setup().settingUp());
        QCOMPARE(phone.line().status(), QStringLiteral("Not connected"));
    }

    void deviceCode_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("codeReply"); // scripted reply of "/line/devices"; empty: the service's own
        QTest::addColumn<QString>("error");

        QTest::newRow("issued") << "rig-1001-Pw" << false << "" << "";
        // An empty password counts as not signed in.
        QTest::newRow("not signed in") << "" << false << "" << "Sign in first, then ask for a code.";
        QTest::newRow("offline") << "rig-1001-Pw" << true << "" << "Could not reach the server. Try again.";
        // A wrong password is refused by the service with 401, and the status appears in the
        // message.
        QTest::newRow("refused") << "wrong" << false << "" << "Could not get a code (401). Try again.";
        // A code that is a JSON number rather than text is treated the same as no code.
        QTest::newRow("code is no text") << "rig-1001-Pw" << false << R"({"code":12345678})"
                                         << "The server did not send a code back.";
        QTest::newRow("no code") << "rig-1001-Pw" << false << "{}" << "The server did not send a code back.";
    }

    void deviceCode()
    {
        QFETCH(QString, password);
        QFETCH(bool, offline);
        QFETCH(QString, codeReply);
        QFETCH(QString, error);
        SeedJson config = seed();
        if (!codeReply.isEmpty())
            config["scripted"].push_back(scriptedReply("POST", "/line/devices", 200, qPrintable(codeReply)));
        RefService service(m_ca, config);
        QVERIFY(service.start());
        QString host = service.host();
        if (offline) {
            // The probe only lends a free local port. It closes when this block ends, so nothing
            // listens on that port once the phone uses it.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            host = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
        }
        Phone phone(host, m_ca.trustOnlyThis());
        phone.fill({QStringLiteral("wss://x/sipws"), QStringLiteral("sip:1001@x"), QStringLiteral("1001"), password});
        QCOMPARE(phone.setup().codeButtonLabel(), QStringLiteral("Get a setup code"));

        QCoro::Task<> request = phone.setup().getDeviceCode();
        // The request may finish before it returns, for example when not signed in. The "Getting a
        // code…" label is checked only while it is still running.
        QVERIFY(phone.setup().gettingCode() || request.isReady());
        if (!request.isReady())
            QCOMPARE(phone.setup().codeButtonLabel(), QStringLiteral("Getting a code…"));
        QCoro::waitFor(std::move(request));
        QVERIFY(!phone.setup().gettingCode());

        if (error.isEmpty()) {
            QVERIFY(phone.setup().deviceCode());
            // Eight characters from an alphabet without 0, 1, I, L or O.
            QVERIFY(QRegularExpression(QStringLiteral("^[ABCDEFGHJKMNPQRSTUVWXYZ23456789]{8}$"))
                        .match(*phone.setup().deviceCode())
                        .hasMatch());
            QCOMPARE(phone.setup().codeError(), std::nullopt);
            // The issue time is the clock's current time; codeNote and codeExpired are derived
            // from it.
            QCOMPARE(phone.setup().codeIssuedAt(), phone.clock->now());
            QCOMPARE(phone.setup().codeButtonLabel(), QStringLiteral("Get a new code"));
            // Getting a code writes nothing to the log.
            QCOMPARE(phone.newLines(), QStringList());
            return;
        }
        QCOMPARE(phone.setup().deviceCode(), std::nullopt);
        QCOMPARE(phone.setup().codeError(), error);
        // A failure shows the error and also writes it as the last log line.
        QCOMPARE(phone.newLines().last(), error);
        QCOMPARE(phone.setup().codeButtonLabel(), QStringLiteral("Get a setup code"));
    }

    // A code issued on one device sets up another one, once; a newer code
    // replaces it. A failed request drops the code shown.
    void codeForAnotherDevice()
    {
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        Phone first(service.host(), m_ca.trustOnlyThis());
        first.fill({QStringLiteral("wss://x/sipws"), QStringLiteral("sip:1002@x"), QStringLiteral("1002"),
                    QStringLiteral("rig-1002-Pw")});
        // The first code is issued and then replaced by a second one from the same line, 1002.
        QCoro::waitFor(first.setup().getDeviceCode());
        const QString replaced = first.setup().deviceCode().value();
        QCoro::waitFor(first.setup().getDeviceCode());
        const QString code = first.setup().deviceCode().value();

        Phone second(service.host(), m_ca.trustOnlyThis());
        // Lower case alone is accepted (see the provision rows), so this failure comes from the
        // code having been replaced.
        QCoro::waitFor(second.setup().provision(replaced.toLower()));
        // The current code with a dash after four characters sets up 1002. The same code used
        // again then gets CodeUnknown.
        QCoro::waitFor(second.setup().provision(code.left(4) + u'-' + code.mid(4)));
        QCoro::waitFor(second.setup().provision(code));
        QCOMPARE(second.setupLines(),
                 (QStringList{Checking, CodeUnknown, Checking, "Account set up for 1002", Checking, CodeUnknown}));
        QCOMPARE(second.fields().user, QStringLiteral("1002"));

        // A wrong password makes the next code request fail, and the failure removes the code
        // shown.
        first.line().password()->setText(QStringLiteral("wrong"));
        QCoro::waitFor(first.setup().getDeviceCode());
        QCOMPARE(first.setup().deviceCode(), std::nullopt);
    }

    // The line under the code, worked out again on each read. The hour runs
    // on the monotonic clock: setting the computer's time changes neither.
    void codeNote_data()
    {
        QTest::addColumn<int>("minutesLater");
        QTest::addColumn<int>("wallStepMinutes"); // the system's time set by this much meanwhile
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("expired");
        const QString issued = QStringLiteral("Issued at 09:05 · expires in an hour · works once");
        const QString gone = QStringLiteral("This code has expired — get a new one");
        QTest::newRow("at once") << 0 << 0 << issued << false;
        QTest::newRow("59 minutes") << 59 << 0 << issued << false;
        // Exactly 60 minutes already counts as expired, so the hour ends at 60 and not after it.
        QTest::newRow("60 minutes") << 60 << 0 << gone << true;
        QTest::newRow("a day") << 24 * 60 << 0 << gone << true;
        // The wall time moves a day ahead but no monotonic time passes, so the code stays valid.
        QTest::newRow("time set a day ahead at once") << 0 << 24 * 60 << issued << false;
        // Sixty monotonic minutes expire the code even though the wall time was set an hour back,
        // so the shown time barely moves.
        QTest::newRow("time set an hour back, 60 minutes") << 60 << -60 << gone << true;
    }

    void codeNote()
    {
        QFETCH(int, minutesLater);
        QFETCH(int, wallStepMinutes);
        QFETCH(QString, note);
        QFETCH(bool, expired);
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        Phone phone(service.host(), m_ca.trustOnlyThis());
        phone.fill({QStringLiteral("wss://x/sipws"), QStringLiteral("sip:1001@x"), QStringLiteral("1001"),
                    QStringLiteral("rig-1001-Pw")});
        QCoro::waitFor(phone.setup().getDeviceCode());
        // setNow steps the reported wall time, while advance moves the time the code's hour is
        // measured on.
        phone.clock->setNow(phone.clock->now().addSecs(wallStepMinutes * 60));
        phone.clock->advance(std::chrono::minutes(minutesLater));
        QCOMPARE(phone.setup().codeNote(), note);
        QCOMPARE(phone.setup().codeExpired(), expired);
    }

    // The "Another device" section shows what the state holds.
    void anotherDeviceView()
    {
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        Phone phone(service.host(), m_ca.trustOnlyThis());
        QQmlEngine engine;
        // The QML modules registered in initTestCase are loaded from this resource path.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Tellwick/Service/AnotherDevice.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The view gets the phone's state as its initial property. It is declared after the
        // engine, so it is destroyed first.
        std::unique_ptr<QObject> view(
            component.createWithInitialProperties({{QStringLiteral("state"), QVariant::fromValue(phone.state.get())}}));
        QVERIFY(view);
        // Items are found by objectName within the view.
        const auto item = [&](const char *name) { return view->findChild<QQuickItem *>(QLatin1String(name)); };
        QVERIFY(!item("codeErrorBox")->isVisible());
        QVERIFY(!item("codePanel")->isVisible());
        QCOMPARE(item("codeButton")->property("label").toString(), QStringLiteral("Get a setup code"));

        // With no password, getting a code fails, and the error box shows instead of the code
        // panel.
        phone.line().password()->clear();
        QCoro::waitFor(phone.setup().getDeviceCode());
        QVERIFY(item("codeErrorBox")->isVisible());
        QCOMPARE(item("codeErrorBox")->property("color").value<QColor>(), QColor(0xFFD03539));

        // Once a valid account is filled, the next code hides the error box and shows the code,
        // its note and the new-code label.
        phone.fill({QStringLiteral("wss://x/sipws"), QStringLiteral("sip:1001@x"), QStringLiteral("1001"),
                    QStringLiteral("rig-1001-Pw")});
        QCoro::waitFor(phone.setup().getDeviceCode());
        QVERIFY(!item("codeErrorBox")->isVisible());
        QVERIFY(item("codePanel")->isVisible());
        QCOMPARE(item("deviceCode")->property("text").toString(), phone.setup().deviceCode().value());
        QCOMPARE(item("codeNote")->property("text").toString(), phone.setup().codeNote());
        QCOMPARE(item("codeButton")->property("label").toString(), QStringLiteral("Get a new code"));
        QVERIFY(item("newCodeNote")->isVisible());
    }

    // Links delivered to the program: the one it was opened with, and later
    // ones; only their "p" parameter counts.
    void deliveredLinks()
    {

        RefService service(m_ca, seed());
        QVERIFY(service.start());
        // The listener holds the link the program was opened with. It is delivered once the phone,
        // given it as link channel, starts up with no line signed in.
        links::DeepLinkListener listener(QStringLiteral("tellwick://setup?p=reception-1001"));
        Phone phone(service.host(), m_ca.trustOnlyThis(), &listener);
        QVERIFY(phone.waitForLog(QStringLiteral("Account set up for 1001")));
        QCOMPARE(phone.fields().user, QStringLiteral("1001"));

        // A second subscription replaces the first: each link runs once. The
        // line of the first link is signed in now, so the next one asks.
        phone.setup().subscribeToLinks();
        // A path form without a "p" parameter is ignored, so surgery-1002 never reaches the
        // service.
        listener.deliver(QStringLiteral("tellwick://setup/p/surgery-1002")); // no "p": ignored
        listener.deliver(QStringLiteral("tellwick://setup?p=SRGY-2345"));
        QVERIFY(phone.setup().linkPending());
        QCOMPARE(phone.setup().linkQuestion(), QStringLiteral("Replace line 1001 with the line in this link?"));
        phone.setup().acceptLink();
        QVERIFY(phone.waitForLog(QStringLiteral("Account set up for 1002")));
        QCOMPARE(phone.fields().user, QStringLiteral("1002"));
        QVERIFY(service.waitForLog(QLatin1String("POST /pair")));
        // Exactly one POST /pair shows that the replaced subscription did not also redeem the
        // code.
        QCOMPARE(service.log().count(QLatin1String("POST /pair")), 1);
        QVERIFY(!service.log().contains(QLatin1String("surgery-1002")));

        // After shut-down links are not taken.
        phone.state->shutDown();
        listener.deliver(QStringLiteral("tellwick://setup?p=office-1003"));
        QCoreApplication::processEvents();
        QVERIFY(!service.log().contains(QLatin1String("office-1003")));
    }

    // A delivered link's token goes to the service host and nowhere else;
    // it waits for the user while a line is signed in, and changes nothing
    // while a call is up.
    void deliveredLinkRules_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("callUp");
        QTest::addColumn<QString>("answer"); // "accept", "decline" or "" (not asked)
        QTest::addColumn<QString>("request"); // what the service saw (path decoded); empty: nothing
        QTest::addColumn<QString>("user");    // the line afterwards
        QTest::addColumn<QString>("logged");
        QTest::newRow("a token that is an address of another host")
            << "tellwick://setup?p=https%3A%2F%2Fevil.example%2Fsteal" << false << false << ""
            << "GET /p/https://evil.example/steal 404" << "7" << LinkUnknown;
        // An empty password means no line is signed in, so the link is redeemed without asking.
        QTest::newRow("no line signed in: redeemed at once")
            << "tellwick://setup?p=reception-1001" << false << false << "" << "GET /p/reception-1001 200" << "1001"
            << "Account set up for 1001";
        QTest::newRow("signed in, replacing accepted") << "tellwick://setup?p=reception-1001" << true << false << "accept"
                                                       << "GET /p/reception-1001 200" << "1001" << "Account set up for 1001";
        QTest::newRow("signed in, replacing declined") << "tellwick://setup?p=reception-1001" << true << false << "decline"
                                                       << "" << "7" << "Setup link declined; the line was kept.";
        QTest::newRow("a pairing code, signed in, accepted") << "tellwick://setup?p=SRGY-2345" << true << false << "accept"
                                                             << "POST /pair 200" << "1002" << "Account set up for 1002";
        // During a call the link is only logged as ignored, whether or not a line is signed in.
        QTest::newRow("during a call") << "tellwick://setup?p=reception-1001" << true << true << "" << "" << "7"
                                       << "A setup link arrived during a call; it was ignored.";
        QTest::newRow("during a call, no line signed in") << "tellwick://setup?p=reception-1001" << false << true << ""
                                                          << "" << "7"
                                                          << "A setup link arrived during a call; it was ignored.";
    }

    void deliveredLinkRules()
    {
        QFETCH(QString, link);
        QFETCH(bool, signedIn);
        QFETCH(bool, callUp);
        QFETCH(QString, answer);
        QFETCH(QString, request);
        QFETCH(QString, user);
        QFETCH(QString, logged);
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        links::DeepLinkListener listener(QString{});
        Phone phone(service.host(), m_ca.trustOnlyThis(), &listener);
        // The line counts as signed in only when OldAccount keeps its password.
        AccountFields account = OldAccount;
        if (!signedIn)
            account.password.clear();
        phone.fill(account);
        FakeCall call;
        // A confirmed call is attached to the call state for the during-a-call rows.
        if (callUp)
            phone.state->call()->setCall(&call, CallState::Confirmed);

        listener.deliver(link);
        // A question is pending only in the rows that expect an answer.
        QCOMPARE(phone.setup().linkPending(), !answer.isEmpty());
        if (!answer.isEmpty()) {
            QCOMPARE(phone.setup().linkQuestion(), QStringLiteral("Replace line 7 with the line in this link?"));
            QVERIFY(!service.log().contains(u'/')); // nothing redeemed before the answer
            if (answer == u"accept")
                phone.setup().acceptLink();
            else
                phone.setup().declineLink();
            QVERIFY(!phone.setup().linkPending());
        }
        // On failure the whole phone log is printed to show what was written instead.
        QVERIFY2(phone.waitForLog(logged), qPrintable(phone.state->log()->lines().join(u'\n')));
        if (request.isEmpty())
            QVERIFY2(!service.log().contains(u'/'), qPrintable(service.log()));
        else
            QVERIFY2(service.waitForLog(request), qPrintable(service.log()));
        QCOMPARE(phone.fields().user, user);
        // Detaching the call leaves the call state no longer pointing at the FakeCall, which is
        // destroyed before the phone.
        if (callUp)
            phone.state->call()->setCall(nullptr, CallState::None);
    }

    // An initial link in path form, with no "p" parameter, is ignored at start-up. Nothing is
    // logged after start-up and the service sees no path.
    void initialLinkWithoutToken()
    {
        RefService service(m_ca, seed());
        QVERIFY(service.start());
        links::DeepLinkListener listener(QStringLiteral("tellwick://setup/p/reception-1001"));
        Phone phone(service.host(), m_ca.trustOnlyThis(), &listener);
        // Lets any queued handling of the initial link run before checking that nothing happened.
        QCoreApplication::processEvents();
        QCOMPARE(phone.newLines(), QStringList());
        QVERIFY(!service.log().contains(u'/'));
    }
};

// Runs each private slot of TestSetup, with every data row as its own case.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
