// The stored account when the keychain cannot be reached: no Secret Service
// answers (D-Bus points nowhere), so every keychain operation fails.

#include "storetesthelpers.h"

#include <QTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

const QString marker = QStringLiteral("S3cr3t");
QString password(const char *name)
{
    return QString::fromLatin1(name) + marker;
}

} // namespace

class TestAccountWithoutKeychain : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AccountRig> m_rig;

private Q_SLOTS:
    void initTestCase() { LogCapture::install(); }
    void init()
    {
        m_rig = std::make_unique<AccountRig>();
        QVERIFY(m_rig->dir.isValid());
        LogCapture::take();
    }
    void cleanup()
    {
        m_rig.reset();
        for (const QString &line : LogCapture::take())
            QVERIFY2(!line.contains(marker), qPrintable(QStringLiteral("a password was logged: ") + line));
    }

    // Failures are reported as failures, never as "no entry", and the error
    // texts never carry the password.
    void credentialOperationsFail()
    {
        CredentialStore &credentials = m_rig->credentials;
        const auto read = await(credentials.readPassword());
        QVERIFY(!read.ok);
        QVERIFY(!read.password);
        QVERIFY(!read.error.isEmpty());
        QCOMPARE(credentials.lastError(), read.error);

        QVERIFY(!await(credentials.writePassword(password("write"))));
        QVERIFY(!credentials.lastError().isEmpty());
        QVERIFY(!credentials.lastError().contains(marker));

        QVERIFY(!await(credentials.removePassword()));
        QVERIFY(!credentials.lastError().isEmpty());
    }

    // A password kept in the record is still used, and the record keeps it
    // until the keychain has taken it: rewriting the record now would lose it.
    void passwordInRecordIsKeptWhenTheKeychainFails_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("U+0000 form") << nulJoined({"wss://h/sipws-pn", "sip:1@h", "1", password("nul")})
                                     << QStringList{"wss://h/sipws-pn", "sip:1@h", "1", password("nul")};
        QTest::newRow("JSON with a password member") << QStringLiteral("{\"server\":\"wss://h/sipws-pn\",\"uri\":\"sip:1@h\",\"user\":\"1\",\"password\":\"%1\"}")
                .arg(password("json"))
            << QStringList{"wss://h/sipws", "sip:1@h", "1", password("json")};
    }
    void passwordInRecordIsKeptWhenTheKeychainFails()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, fields);
        m_rig->putRecord(stored);

        const auto restored = await(m_rig->accounts.restore());
        QVERIFY(restored);
        QCOMPARE((QStringList{restored->server, restored->uri, restored->user, restored->password}), fields);
        QCOMPARE(m_rig->record().value_or(QString()), stored);
    }

    // Without a password in the record the keychain must answer; a failure
    // ends the restore like any other error.
    void recordWithoutPasswordNeedsTheKeychain()
    {
        m_rig->putRecord(QStringLiteral("{\"server\":\"wss://h/sipws\",\"uri\":\"sip:1@h\",\"user\":\"1\"}"));
        QVERIFY(!await(m_rig->accounts.restore()));
    }

    // Saving reports the failure; the record is still written, without the
    // password, which is never put in the store in its place.
    void saveReportsTheKeychainFailure()
    {
        QVERIFY(!await(m_rig->accounts.save({"wss://h/sipws", "sip:1@h", "1", password("save")})));
        QCOMPARE(m_rig->record().value_or(QString()),
                 QStringLiteral("{\"server\":\"wss://h/sipws\",\"uri\":\"sip:1@h\",\"user\":\"1\"}"));
        QVERIFY(!m_rig->fileBytes().contains(marker.toUtf8()));
    }

    void forgetReportsTheKeychainFailure()
    {
        m_rig->putRecord(QStringLiteral("{\"server\":\"s\",\"uri\":\"u\",\"user\":\"n\"}"));
        QVERIFY(!await(m_rig->accounts.forget()));
        QVERIFY(!m_rig->record());
    }
};

int main(int argc, char **argv)
{
    // No session bus, no display: the keychain can neither answer nor ask.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellwick-test-bus");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QCoreApplication app(argc, argv);
    TestAccountWithoutKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_account_nokeychain.moc"
