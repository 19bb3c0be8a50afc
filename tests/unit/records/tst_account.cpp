// The stored account against a real Secret Service (the keychain fixture).

#include "storetesthelpers.h"

#include <QTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// Every password used here contains this, so a leak into a log line shows.
const QString marker = QStringLiteral("S3cr3t");
QString password(const char *name)
{
    return QString::fromLatin1(name) + marker;
}

const QString noEntry = QStringLiteral("<no entry>");

} // namespace

class TestAccount : public QObject
{
    Q_OBJECT

private:
    // Made again by init() for every test and dropped by cleanup() before the captured log is
    // checked, so messages logged while the stores are destroyed are checked too.
    std::unique_ptr<AccountRig> m_rig;

    // The keychain entry, or noEntry; a failing keychain fails the test.
    QString keychain()
    {
        // The result carries ok, error and an optional password; a missing entry gives an empty
        // optional, which is shown as noEntry.
        const auto read = await(m_rig->credentials.readPassword());
        // QVERIFY can only return from a function that returns void, so this helper reports a
        // failed read through its returned text instead, which then fails the caller's QCOMPARE
        // and shows the error.
        if (!read.ok)
            return QStringLiteral("<keychain failed: %1>").arg(read.error);
        return read.password.value_or(noEntry);
    }
    void setKeychain(const QString &value)
    {
        // noEntry means "remove the entry", so data rows can ask for an empty keychain with the
        // same string that keychain() returns for one.
        if (value == noEntry)
            QVERIFY(await(m_rig->credentials.removePassword()));
        else
            QVERIFY(await(m_rig->credentials.writePassword(value)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before any store exists, so every message from the probe and from each test is
        // captured; the previous handler still receives each message.
        LogCapture::install();
        // Fails here, once, when the fixture gave no working Secret Service.
        CredentialStore probe;
        // A throwaway store, separate from any rig, checks that the keychain answers before any
        // test relies on it.
        const auto read = await(probe.readPassword());
        QVERIFY2(read.ok, qPrintable(read.error));
    }
    void init()
    {
        // A new temporary directory per test, so each test starts with no store file.
        m_rig = std::make_unique<AccountRig>();
        QVERIFY(m_rig->dir.isValid());
        // Starts each test with no keychain entry, since the entry lives outside the temporary
        // directory and outlives the previous test.
        setKeychain(noEntry);
        // Discards what setup logged, so cleanup only judges what the test itself logged.
        LogCapture::take();
    }
    void cleanup()
    {
        // Reset before the log is taken, so anything the stores log on destruction is included in
        // the check.
        m_rig.reset();
        for (const QString &line : LogCapture::take())
            QVERIFY2(!line.contains(marker), qPrintable(QStringLiteral("a password was logged: ") + line));
    }
    void cleanupTestCase()
    {
        CredentialStore credentials;
        // The result is ignored: this only tidies up the shared keychain entry after the run.
        await(credentials.removePassword());
    }

    // No entry, an entry, an empty entry, and removing twice.
    void credentialEntry()
    {
        QCOMPARE(keychain(), noEntry);
        QVERIFY(await(m_rig->credentials.writePassword(password("first"))));
        QCOMPARE(keychain(), password("first"));
        // An empty password is still an entry: reading it gives an engaged optional holding an
        // empty string, not the no-entry case.
        QVERIFY(await(m_rig->credentials.writePassword(QString())));
        const auto empty = await(m_rig->credentials.readPassword());
        QVERIFY(empty.ok);
        QCOMPARE(empty.password, std::optional<QString>(QString()));
        QVERIFY(await(m_rig->credentials.removePassword()));
        QCOMPARE(keychain(), noEntry);
        // Removing an entry that is already gone still reports success and leaves lastError empty.
        QVERIFY(await(m_rig->credentials.removePassword()));
        QVERIFY(m_rig->credentials.lastError().isEmpty());
    }

    // The JSON record: its server passed through forceDirect(); a "password"
    // member moves to the keychain (replacing what was there) and the record
    // is rewritten without it; otherwise the keychain gives the password and
    // the record stays as it was.
    void restoreJsonRecord_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("keychainBefore");
        QTest::addColumn<QStringList>("fields"); // server, uri, user, password
        QTest::addColumn<QString>("recordAfter");
        QTest::addColumn<QString>("keychainAfter");

        // The server's "-pn" suffix is expected to be dropped, and the record is rewritten with
        // the new server and no password member.
        QTest::newRow("push edge server and a password member") << QStringLiteral("{\"server\":\"wss://voice.example.com/sipws-pn\",\"uri\":\"sip:100@voice.example.com\",\"user\":\"100\",\"password\":\"%1\"}")
                .arg(password("old"))
            << noEntry
            << QStringList{"wss://voice.example.com/sipws", "sip:100@voice.example.com", "100", password("old")}
            << "{\"server\":\"wss://voice.example.com/sipws\",\"uri\":\"sip:100@voice.example.com\",\"user\":\"100\"}"
            << password("old");
        // The keychain already holds "earliervalue" but the record's member replaces it.
        QTest::newRow("the record's password wins over the keychain's") << QStringLiteral("{\"server\":\"wss://h/sipws\",\"uri\":\"sip:1@h\",\"user\":\"1\",\"password\":\"%1\"}")
                .arg(password("typedLast"))
            << password("earlier") << QStringList{"wss://h/sipws", "sip:1@h", "1", password("typedLast")}
            << "{\"server\":\"wss://h/sipws\",\"uri\":\"sip:1@h\",\"user\":\"1\"}" << password("typedLast");
        // Without a password member the record is not rewritten, so the stored text keeps "-pn/"
        // even though the restored server loses both the suffix and the trailing slash; the
        // leading and trailing spaces survive in every field.
        QTest::newRow("no password member: the keychain's, fields untrimmed")
            << "{\"server\":\" wss://h/sipws-pn/\",\"uri\":\"sip:1@h \",\"user\":\" 1 \"}" << password("kept")
            << QStringList{" wss://h/sipws", "sip:1@h ", " 1 ", password("kept")}
            << "{\"server\":\" wss://h/sipws-pn/\",\"uri\":\"sip:1@h \",\"user\":\" 1 \"}" << password("kept");
        // With a query after "-pn" the server comes back unchanged, and with no member and no
        // entry the password is empty.
        QTest::newRow("no password anywhere")
            << "{\"server\":\"wss://h/sipws-pn?edge=1\",\"uri\":\"sip:1@h\",\"user\":\"1\"}" << noEntry
            << QStringList{"wss://h/sipws-pn?edge=1", "sip:1@h", "1", ""}
            << "{\"server\":\"wss://h/sipws-pn?edge=1\",\"uri\":\"sip:1@h\",\"user\":\"1\"}" << noEntry;
        QTest::newRow("a null password member is no password")
            << "{\"server\":\"s\",\"uri\":\"u\",\"user\":\"n\",\"password\":null}" << password("kept")
            << QStringList{"s", "u", "n", password("kept")}
            << "{\"server\":\"s\",\"uri\":\"u\",\"user\":\"n\",\"password\":null}" << password("kept");
        // A number member is turned into its text "5", while null and missing members give empty
        // fields.
        QTest::newRow("missing, null and non-text members")
            << "{\"server\":5,\"user\":null,\"other\":true}" << noEntry << QStringList{"5", "", "", ""}
            << "{\"server\":5,\"user\":null,\"other\":true}" << noEntry;
    }
    void restoreJsonRecord()
    {
        QFETCH(QString, stored);
        QFETCH(QString, keychainBefore);
        QFETCH(QStringList, fields);
        QFETCH(QString, recordAfter);
        QFETCH(QString, keychainAfter);
        // The keychain is set before the record is written, so restore() sees both as the row
        // describes them.
        setKeychain(keychainBefore);
        m_rig->putRecord(stored);

        const auto restored = await(m_rig->accounts.restore());
        QVERIFY(restored);
        QCOMPARE((QStringList{restored->server, restored->uri, restored->user, restored->password}), fields);
        QCOMPARE(m_rig->record().value_or(QString()), recordAfter);
        QCOMPARE(keychain(), keychainAfter);
        // After a flush, the bytes on disk are searched for the marker, so the password must be
        // gone from the file itself and not only from the record text.
        QVERIFY(!m_rig->fileBytes().contains(marker.toUtf8()));
    }

    // The oldest form: exactly three U+0000 separators give the four fields
    // as they are (no forceDirect()), the password moves to the keychain and
    // the record is rewritten in the current form.
    void restoreNulSeparatedRecord_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("recordAfter");

        QTest::newRow("three separators") << QStringList{"wss://h/sipws-pn", "sip:7@h", " 7 ", password("nul")}
                                          << "{\"server\":\"wss://h/sipws-pn\",\"uri\":\"sip:7@h\",\"user\":\" 7 \"}";
        QTest::newRow("three separators, empty parts")
            << QStringList{"", "", "", ""} << "{\"server\":\"\",\"uri\":\"\",\"user\":\"\"}";
    }
    void restoreNulSeparatedRecord()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, recordAfter);
        // A different entry beforehand shows that the password taken from the record replaces it;
        // in the empty-parts row an empty entry is expected, which keychain() returns as "".
        setKeychain(password("earlier"));
        m_rig->putRecord(nulJoined(parts));

        const auto restored = await(m_rig->accounts.restore());
        QVERIFY(restored);
        QCOMPARE((QStringList{restored->server, restored->uri, restored->user, restored->password}), parts);
        QCOMPARE(m_rig->record().value_or(QString()), recordAfter);
        // parts[3] is the fourth field, the password.
        QCOMPARE(keychain(), parts[3]);
        QVERIFY(!m_rig->fileBytes().contains(marker.toUtf8()));
    }

    // Records that are not an account: nothing is restored and nothing,
    // stored or in the keychain, is touched.
    void unreadableRecordIsLeftAlone_data()
    {
        QTest::addColumn<QString>("stored");
        // Only exactly three separators make an account; two or four are refused.
        QTest::newRow("two separators") << nulJoined({"wss://h/sipws", "sip:1@h", password("two")});
        QTest::newRow("four separators") << nulJoined({"wss://h/sipws", "sip:1@h", "1", password("four"), ""});
        QTest::newRow("no separator") << QStringLiteral("wss://h/sipws");
        QTest::newRow("empty") << QString();
        QTest::newRow("JSON array") << "[\"wss://h/sipws\",\"sip:1@h\",\"1\"]";
        // Starting with "{" is not enough: text that fails to parse as a JSON object is left as
        // stored.
        QTest::newRow("begins with { but is not JSON") << "{\"server\":\"wss://h/sipws\",";
    }
    void unreadableRecordIsLeftAlone()
    {
        QFETCH(QString, stored);
        setKeychain(password("untouched"));
        m_rig->putRecord(stored);

        QVERIFY(!await(m_rig->accounts.restore()));
        QCOMPARE(m_rig->record().value_or(QStringLiteral("<none>")), stored);
        QCOMPARE(keychain(), password("untouched"));
    }

    void noRecordRestoresNothing()
    {
        setKeychain(password("orphan"));
        // A keychain entry with no record does not make an account.
        QVERIFY(!await(m_rig->accounts.restore()));
        QVERIFY(!m_rig->record());
    }

    // Saving keeps the fields as typed, the password only in the keychain;
    // restoring gives back what was saved.
    void saveThenRestore_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("typical") << QStringList{"wss://voice.example.com/sipws", "sip:100@voice.example.com", "100",
                                                password("saved")};
        QTest::newRow("untrimmed fields")
            << QStringList{" wss://h/sipws ", " sip:1@h", "1 ", " " + password("blanks") + " "};
        QTest::newRow("empty password") << QStringList{"wss://h/sipws", "sip:1@h", "1", ""};
    }
    void saveThenRestore()
    {
        QFETCH(QStringList, fields);
        // An old NUL-separated record is in place first, so save() has to replace it with the JSON
        // form.
        m_rig->putRecord(nulJoined({"old", "old", "old", password("older")}));
        const AccountFields typed{fields[0], fields[1], fields[2], fields[3]};

        QVERIFY(await(m_rig->accounts.save(typed)));
        // The expected JSON is built by plain substitution, which works because none of the fields
        // contains a character that JSON would escape.
        QCOMPARE(
            m_rig->record().value_or(QString()),
            QStringLiteral("{\"server\":\"%1\",\"uri\":\"%2\",\"user\":\"%3\"}").arg(fields[0], fields[1], fields[2]));
        QCOMPARE(keychain(), fields[3]);
        QVERIFY(!m_rig->fileBytes().contains(marker.toUtf8()));

        // A new run reads it back.
        m_rig->store = std::make_unique<KeyValueStore>(m_rig->dir.path() + QStringLiteral("/store.json"));
        AccountStore again(*m_rig->store, m_rig->credentials);
        const auto restored = await(again.restore());
        QVERIFY(restored);
        // Compares all four fields, so the password's surrounding spaces must survive the keychain
        // round trip.
        QVERIFY(*restored == typed);
    }

    void forgetTwiceIsHarmless()
    {
        QVERIFY(await(m_rig->accounts.save({"wss://h/sipws", "sip:1@h", "1", password("forget")})));
        QVERIFY(await(m_rig->accounts.forget()));
        QVERIFY(!m_rig->record());
        QCOMPARE(keychain(), noEntry);
        QVERIFY(await(m_rig->accounts.forget()));
        QVERIFY(!await(m_rig->accounts.restore()));
        // The file no longer contains that key text at all, so forget() removes the record rather
        // than storing it empty.
        QVERIFY(!m_rig->fileBytes().contains("tellwick.softphone.account"));
    }

    // Operations started together take effect one after the other, in the
    // order they were started; a restore never mixes an older record into a
    // newer save.
    void overlappingOperationsRunInOrder_data()
    {
        QTest::addColumn<bool>("saveFirst");
        QTest::newRow("restore, then save") << false;
        QTest::newRow("save, then restore") << true;
    }
    void overlappingOperationsRunInOrder()
    {
        QFETCH(bool, saveFirst);
        m_rig->putRecord(nulJoined({"old-server", "old-uri", "old-user", password("old")}));
        const AccountFields older{"old-server", "old-uri", "old-user", password("old")};
        const AccountFields typed{"wss://h/sipws", "sip:2@h", "2", password("new")};

        // Optional because the save task is created either before or after the restore, and in
        // both orders neither task is awaited until both exist.
        std::optional<QCoro::Task<bool>> saving;
        if (saveFirst)
            saving.emplace(m_rig->accounts.save(typed));
        QCoro::Task<std::optional<AccountFields>> restoring = m_rig->accounts.restore();
        if (!saveFirst)
            saving.emplace(m_rig->accounts.save(typed));

        // The restore is awaited first even when the save was started first, so the order comes
        // from when the tasks were started, not from when they are awaited.
        const auto restored = await(std::move(restoring));
        QVERIFY(await(std::move(*saving)));
        QVERIFY(restored);
        // When the restore started first it sees the old record; when it started second it sees
        // the saved fields.
        QVERIFY(*restored == (saveFirst ? typed : older));
        // In both orders the record ends as the save wrote it: the restore's rewrite of the old
        // NUL form never lands after the save.
        QCOMPARE(m_rig->record().value_or(QString()), AccountStore::recordText(typed));
        QCOMPARE(keychain(), password("new"));
    }

    // A restore still running when its AccountStore goes away finishes its
    // work on the stores.
    void accountStoreGoneDuringRestore()
    {
        m_rig->putRecord(nulJoined({"s", "u", "n", password("moving")}));
        // Built on the heap so it can be destroyed while its restore is still pending.
        auto accounts = std::make_unique<AccountStore>(*m_rig->store, m_rig->credentials);
        QCoro::Task<std::optional<AccountFields>> running = accounts->restore();
        accounts.reset();
        // The task still finishes after its AccountStore is gone, returns the password and
        // rewrites the record in the JSON form.
        const auto restored = await(std::move(running));
        QVERIFY(restored);
        QCOMPARE(restored->password, password("moving"));
        QCOMPARE(m_rig->record().value_or(QString()),
                 QStringLiteral("{\"server\":\"s\",\"uri\":\"u\",\"user\":\"n\"}"));
    }
};

// No window is shown here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestAccount)
#include "tst_account.moc"
