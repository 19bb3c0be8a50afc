// The local sandbox end to end (tests/fixtures/with-sandbox): the program is
// opened with a "tellwick:" setup link, redeems it at the sandbox's one HTTPS
// host, saves the account and registers the line with the sandbox's SIP server
// over the WebSocket behind that same host. A second start, without a link,
// signs in with what the first one saved.
//
// The program's service host and extra CA are fixed when it is built, and the
// fixture's port and CA are made per run, so the real binary cannot be pointed
// at it. The test builds what the program's entry point builds instead: the
// AppRuntime (scheduler, the store in the user's config folder, the keychain,
// media engine and main screen state) for the fixture's host, with the
// deep-link channel the host program makes from its first argument, and
// starts the main screen as its QML page does. The sandbox's CA is handed to
// the main screen as a sandbox build hands it its CA file: for the line API
// and the SIP WebSocket alike.

#include "line/lineconnection.h"
#include "links/deeplinklistener.h"
#include "service/devicesetup.h"
#include "service/servicetls.h"
#include "records/activitylog.h"
#include "shell/appruntime.h"
#include "shell/dialerpagestate.h"
#include "ui/textfield.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace tellwick;

namespace {

QString sandbox(const char *name)
{
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        qFatal("%s is not set: run this test under tests/fixtures/with-sandbox", name);
    return value;
}

// One start of the program: its runtime and the link it was opened with.
struct Program {
    explicit Program(const QString &link) : links(link), runtime(sandbox("TELLWICK_SANDBOX_HOST"), qEnvironmentVariable("TELLWICK_BUILD_DIR") + QStringLiteral("/data/kestrel_assets"))
    {
        state().trustServiceCertificates(caCertificatesFrom(sandbox("TELLWICK_SANDBOX_CA")));
        state().log()->setEchoEnabled(false);
        state().setup()->setLinkChannel(&links);
        state().startUp();
    }
    ~Program()
    {
        state().shutDown();
        QCoreApplication::processEvents();
    }

    DialerPageState &state() { return *runtime.state(); }
    LineConnection &line() { return *state().line(); }
    QString log() const { return runtime.state()->log()->lines().join(u'\n'); }

    bool waitForLog(const QString &text)
    {
        return QTest::qWaitFor([&] { return log().contains(text); }, 10'000);
    }
    bool waitForRegistered()
    {
        return QTest::qWaitFor([&] { return line().registered(); }, 10'000);
    }

    links::DeepLinkListener links;
    AppRuntime runtime;
};

} // namespace

class TestSandbox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(!caCertificatesFrom(sandbox("TELLWICK_SANDBOX_CA")).isEmpty()); }

    // Each row redeems its own link: the sandbox's links and codes work once.
    void setUpFromLinkRegisters_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("user");
        QTest::newRow("setup token") << "tellwick://setup?p=reception-1001" << "1001";
        QTest::newRow("pairing code") << "tellwick://setup?utm=mail&p=srgy-2345" << "1002";
    }

    void setUpFromLinkRegisters()
    {
        QFETCH(QString, link);
        QFETCH(QString, user);
        // A store of its own per row (the keychain entry is replaced by each).
        QTemporaryDir config;
        QVERIFY(config.isValid());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());

        const QString host = sandbox("TELLWICK_SANDBOX_HOST");
        {
            Program program(link);
            QVERIFY2(program.waitForLog(QStringLiteral("Account set up for ") + user), qPrintable(program.log()));
            QCOMPARE(program.line().server()->text(), QStringLiteral("wss://%1/sipws").arg(host));
            QCOMPARE(program.line().uri()->text(),
                     QStringLiteral("sip:%1@%2").arg(user, sandbox("TELLWICK_SANDBOX_DOMAIN")));
            QVERIFY2(program.waitForRegistered(), qPrintable(program.log()));
            QCOMPARE(program.line().status(), QStringLiteral("Registered"));
            QVERIFY(program.log().contains(QLatin1String("Registered with the SIP server")));
        }
        {
            Program program{QString()};
            QVERIFY2(program.waitForRegistered(), qPrintable(program.log()));
            QCOMPARE(program.line().user()->text(), user);
            QCOMPARE(program.line().server()->text(), QStringLiteral("wss://%1/sipws").arg(host));
        }
    }
};

QTEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
