/*
 * Checks KeyValueStore, a store that keeps text, text lists and reals as members of one JSON
 * object in a file. Each test function gets a new temporary folder from init, and cleanup deletes
 * it. Store calls return QCoro tasks, which the tests either run to completion synchronously or
 * drop, then check the file through flush. The file is read back as order-keeping JSON and
 * compared as compact text. A helper process started through STORE_WRITER holds the file to test
 * ownership, and the last test checks how XDG_CONFIG_HOME picks the default path.
 */
#include "store/keyvaluestore.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace tellwick;
using Json = nlohmann::ordered_json;

namespace {

// Chooses which setter and getter pair a roundTrip row uses.
enum class Kind { Text, List, Real };

template<typename T>
T await(QCoro::Task<T> task)
{
    // Blocks the test until the task finishes and returns its result.
    return QCoro::waitFor(std::move(task));
}

// A file that cannot be opened reads as empty, so a missing file and an empty file look the same
// here.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Creates parent folders first, so tests can plant files where the store will look before any
    // store exists.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed QVERIFY here returns only from this helper; the calling test still records the
    // failure.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The file as JSON; discarded when it is not JSON.
Json fileJson(const QString &path)
{
    const QByteArray bytes = readAll(path);
    // nullptr means no parse callback. false makes bad input give a discarded value instead of
    // throwing, so cut-short or binary files do not abort a test.
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
}

// JSON as compact text, member order included, for readable comparisons.
QString dumped(const Json &j)
{
    return j.is_discarded() ? QStringLiteral("<not JSON>") : QString::fromStdString(j.dump());
}

QString fileText(const QString &path)
{
    return dumped(fileJson(path));
}

int modeOf(const QString &path)
{
    // Only the permission bits are kept (mask 07777). A stat failure gives -1, which never matches
    // an expected mode.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

const QString none = QStringLiteral("<none>");

} // namespace

class TestKeyValueStore : public QObject
{
    Q_OBJECT

private:
    // Made again in init and reset in cleanup, so tests never share files.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Two folders below the temporary one, so the store has to create them.
    QString storePath() const { return m_dir->path() + QStringLiteral("/config/tellwick-softphone/store.json"); }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup() { m_dir.reset(); }

    // Each kind comes back from memory and from a fresh store as written, and
    // the readers of the other kinds see nothing.
    void roundTrip_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QVariant>("value");

        QTest::newRow("text") << Kind::Text << QVariant(QStringLiteral("hello"));
        QTest::newRow("empty text") << Kind::Text << QVariant(QString());
        QTest::newRow("text with quotes, newline, non-ASCII")
            << Kind::Text << QVariant(QStringLiteral("\"Bj\u00f6rk\" \\ line\nnext \u260e"));
        // An embedded U+0000 must survive both the file and the reopened store.
        QTest::newRow("text holding U+0000")
            << Kind::Text << QVariant(QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
        // Text that looks like JSON must come back as the same string, not as a parsed array.
        QTest::newRow("text that is JSON") << Kind::Text << QVariant(QStringLiteral("[{\"number\":\"1001\"}]"));
        QTest::newRow("list") << Kind::List
                              << QVariant(
                                     QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("\u00fc")});
        QTest::newRow("empty list") << Kind::List << QVariant(QStringList{});
        QTest::newRow("list with an empty text") << Kind::List << QVariant(QStringList{QString(), QStringLiteral("x")});
        QTest::newRow("real") << Kind::Real << QVariant(211.75);
        QTest::newRow("whole real") << Kind::Real << QVariant(360.0);
        QTest::newRow("negative tiny real") << Kind::Real << QVariant(-1e-9);
    }
    void roundTrip()
    {
        QFETCH(Kind, kind);
        QFETCH(QVariant, value);
        const QString key = QStringLiteral("tellwick.softphone.some.key");

        // Exactly one getter may find the key, the one matching the row's kind; the other two must
        // return nothing.
        auto check = [&](KeyValueStore &store) {
            const auto text = await(store.getString(key));
            const auto list = await(store.getStringList(key));
            const auto real = await(store.getDouble(key));
            QCOMPARE(text.has_value(), kind == Kind::Text);
            QCOMPARE(list.has_value(), kind == Kind::List);
            QCOMPARE(real.has_value(), kind == Kind::Real);
            if (text)
                QCOMPARE(*text, value.toString());
            if (list)
                QCOMPARE(*list, value.toStringList());
            if (real)
                QCOMPARE(*real, value.toDouble());
        };

        {
            KeyValueStore store(storePath());
            bool ok = false;
            switch (kind) {
            case Kind::Text:
                ok = await(store.setString(key, value.toString()));
                break;
            case Kind::List:
                ok = await(store.setStringList(key, value.toStringList()));
                break;
            case Kind::Real:
                ok = await(store.setDouble(key, value.toDouble()));
                break;
            }
            QVERIFY(ok);
            check(store);
            // A QCOMPARE failing inside check returns only from the lambda, so this stops the test
            // before the reopen check adds a second failure.
            if (QTest::currentTestFailed())
                return;
        }
        // A new store has nothing in memory, so this checks what reached the file.
        KeyValueStore reopened(storePath());
        check(reopened);
    }

    void missingFileReadsNothingAndCreatesNothing()
    {
        KeyValueStore store(storePath());
        QVERIFY(!await(store.getString(QStringLiteral("a"))));
        QVERIFY(!await(store.getStringList(QStringLiteral("a"))));
        QVERIFY(!await(store.getDouble(QStringLiteral("a"))));
        QVERIFY(store.flush());
        // Reading a missing file and flushing nothing must not even create the store's folder.
        QVERIFY(!QFileInfo::exists(QFileInfo(storePath()).path()));
    }

    // A file that cannot be read as a JSON object is moved aside (replacing an
    // older one), the store starts empty, and the next write works.
    void corruptFileIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("cut short") << QByteArray("{\"a\":\"x\",\"b\":");
        QTest::newRow("not JSON") << QByteArray("hello");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("array") << QByteArray("[\"a\",\"x\"]");
        QTest::newRow("string") << QByteArray("\"a\"");
        QTest::newRow("binary") << QByteArray("\xff\xfe\x00\x01", 4);
        // Files no store of ours writes: too large to read whole, or nested
        // so deeply that writing them back out would overflow the stack.
        QByteArray large = "{\"a\":\"x\"}";
        // Valid JSON padded with spaces to exactly kMaxFileBytes + 1 bytes. The 9-byte object gets
        // kMaxFileBytes - 8 spaces, so size alone makes it refused.
        large.append(KeyValueStore::kMaxFileBytes + 1 - large.size(), ' ');
        QTest::newRow("larger than the limit") << large;
        QTest::newRow("nested 100,000 deep")
            << QByteArray("{\"a\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
    }
    void corruptFileIsSetAside()
    {
        QFETCH(QByteArray, content);
        const QString aside = storePath() + QStringLiteral(".corrupt");
        writeFile(storePath(), content);
        // An older .corrupt file is planted to check that the new corrupt content replaces it.
        writeFile(aside, "an older corrupt file");

        {
            KeyValueStore store(storePath());
            QVERIFY(!await(store.getString(QStringLiteral("a"))));
            // By the first read, the bad content already sits in the aside file and the store path
            // is gone.
            QCOMPARE(readAll(aside), content);
            QVERIFY(!QFileInfo::exists(storePath()));

            QVERIFY(await(store.setString(QStringLiteral("a"), QStringLiteral("fresh"))));
        }
        QCOMPARE(fileText(storePath()), dumped(Json({{"a", "fresh"}})));
        QCOMPARE(readAll(aside), content);
        KeyValueStore reopened(storePath());
        QCOMPARE(await(reopened.getString(QStringLiteral("a"))).value_or(none), QStringLiteral("fresh"));
    }

    // The file is a JSON object from key to value and private to the user;
    // no temporary file is left behind.
    void fileHoldsOneObjectOfValues()
    {
        {
            KeyValueStore store(storePath());
            // These tasks are dropped at once; flush still writes them. Setting and then removing
            // brand leaves no trace, and the expected order is insertion order.
            store.setString(QStringLiteral("tellwick.softphone.theme"), QStringLiteral("dark"));
            store.setStringList(QStringLiteral("tellwick.softphone.log"),
                                               {QStringLiteral("one"), QStringLiteral("two")});
            store.setDouble(QStringLiteral("tellwick.softphone.accent.hue"), 211.5);
            store.setString(QStringLiteral("tellwick.softphone.brand"), QStringLiteral("{}"));
            store.remove(QStringLiteral("tellwick.softphone.brand"));
            QVERIFY(store.flush());
        }
        const Json expected = {
            {"tellwick.softphone.theme", "dark"},
            {"tellwick.softphone.log", Json::array({"one", "two"})},
            {"tellwick.softphone.accent.hue", 211.5},
        };
        QCOMPARE(fileText(storePath()), dumped(expected));

        const QString folder = QFileInfo(storePath()).path();
        // The file is 0600, and both folders the store made are 0700.
        QCOMPARE(modeOf(storePath()), 0600);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(QFileInfo(folder).path()), 0700);
        // Beside the file only its lock, private to the user too.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{QStringLiteral("store.json"), QStringLiteral("store.json.lock")}));
        QCOMPARE(modeOf(storePath() + QStringLiteral(".lock")), 0600);
    }

    // Values of other shapes found in the file read as missing and survive
    // the next write untouched.
    void keepsMembersOfOtherShapes()
    {
        // Planted members of other shapes: a bool, a mixed array, an object, and the integer n,
        // which getDouble reads as 3.0.
        writeFile(storePath(), "{\"flag\":true,\"mixed\":[\"a\",1],\"obj\":{\"x\":[1,2]},\"n\":3}");
        {
            KeyValueStore store(storePath());
            QVERIFY(!await(store.getString(QStringLiteral("flag"))));
            QVERIFY(!await(store.getDouble(QStringLiteral("flag"))));
            QVERIFY(!await(store.getStringList(QStringLiteral("mixed"))));
            QVERIFY(!await(store.getString(QStringLiteral("obj"))));
            QCOMPARE(await(store.getDouble(QStringLiteral("n"))).value_or(-1), 3.0);
            QVERIFY(await(store.setString(QStringLiteral("new"), QStringLiteral("v"))));
        }
        // The other members are written back unchanged, and the new key is added at the end.
        QCOMPARE(
            fileText(storePath()),
            dumped(Json::parse("{\"flag\":true,\"mixed\":[\"a\",1],\"obj\":{\"x\":[1,2]},\"n\":3,\"new\":\"v\"}")));
    }

    void removeMissingKeySucceeds()
    {
        {
            KeyValueStore store(storePath());
            // Removing a key that was never set still counts as success.
            QVERIFY(await(store.remove(QStringLiteral("never.set"))));
            QVERIFY(await(store.setString(QStringLiteral("gone"), QStringLiteral("x"))));
            QVERIFY(await(store.remove(QStringLiteral("gone"))));
            QVERIFY(!await(store.getString(QStringLiteral("gone"))));
        }
        KeyValueStore reopened(storePath());
        QVERIFY(!await(reopened.getString(QStringLiteral("gone"))));
    }

    void nonFiniteRealIsRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("+inf") << std::numeric_limits<double>::infinity();
        QTest::newRow("-inf") << -std::numeric_limits<double>::infinity();
    }
    void nonFiniteRealIsRefused()
    {
        QFETCH(double, value);
        const QString key = QStringLiteral("tellwick.softphone.accent.hue");
        KeyValueStore store(storePath());
        QVERIFY(await(store.setDouble(key, 42.0)));
        // A non-finite value is refused, and the earlier 42 stays in memory and in the file.
        QVERIFY(!await(store.setDouble(key, value)));
        QCOMPARE(await(store.getDouble(key)).value_or(-1), 42.0);
        QVERIFY(store.flush());
        QCOMPARE(fileText(storePath()), dumped(Json({{"tellwick.softphone.accent.hue", 42.0}})));
    }

    // Many quick changes: every task completes with success, in the order
    // the changes were made, only once the disk holds its value or a newer
    // one; the disk never goes back to an older value; the newest one stays.
    void quickChangesCoalesceAndKeepTheNewest()
    {
        // Each round starts a text write whose task follow watches, plus a real write whose task
        // is dropped. Round 25 of every 50 forces a flush, and every tenth round runs the event
        // loop.
        constexpr int count = 300;
        const QString key = QStringLiteral("k");
        KeyValueStore store(storePath());

        QList<int> completed;
        int lastSeenOnDisk = -1;
        bool allOk = true;
        bool diskBehind = false;
        bool diskWentBack = false;
        auto follow = [&](QCoro::Task<bool> write, int i) -> QCoro::Task<> {
            const bool ok = co_await write;
            allOk = allOk && ok;
            completed.append(i);
            const Json disk = fileJson(storePath());
            // The integer on disk when this task completes, or -1 while the file lacks "k".
            const int onDisk = disk.is_object() && disk.contains("k") ? std::stoi(disk["k"].get<std::string>()) : -1;
            // Set if any task completed before the disk held its own value or a newer one.
            diskBehind = diskBehind || onDisk < i;
            diskWentBack = diskWentBack || onDisk < lastSeenOnDisk;
            lastSeenOnDisk = std::max(lastSeenOnDisk, onDisk);
        };
        std::vector<QCoro::Task<>> followers;
        for (int i = 0; i < count; ++i) {
            followers.push_back(follow(store.setString(key, QString::number(i)), i));
            store.setDouble(QStringLiteral("dropped"), i); // task dropped at once
            // Let some writes finish and some tasks complete while changes
            // keep coming, so that writes both coalesce and follow each other.
            if (i % 50 == 25)
                store.flush();
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
        QVERIFY(store.flush());
        for (auto &f : followers)
            QCoro::waitFor(f);

        QVERIFY(allOk);
        QVERIFY(!diskBehind);
        QVERIFY(!diskWentBack);
        QCOMPARE(completed.size(), count);
        QVERIFY(std::is_sorted(completed.begin(), completed.end()));
        // "dropped" holds the last real written, 299.0, even though none of its tasks were
        // awaited.
        QCOMPARE(fileText(storePath()),
                 dumped(Json({{"k", std::to_string(count - 1)}, {"dropped", double(count - 1)}})));
    }

    void tasksCompleteOnTheCallersThread()
    {
        KeyValueStore store(storePath());
        QThread *resumedOn = nullptr;
        auto write = [&]() -> QCoro::Task<> {
            co_await store.setString(QStringLiteral("a"), QStringLiteral("b"));
            // Records the thread the coroutine resumes on after the store's write completes.
            resumedOn = QThread::currentThread();
        };
        QCoro::waitFor(write());
        QCOMPARE(resumedOn, QThread::currentThread());
    }

    // Dropped tasks still write; the destructor waits for the disk; a task
    // still waiting when the store goes away completes afterwards.
    void storeGoneWhileTasksWait()
    {
        auto store = std::make_unique<KeyValueStore>(storePath());
        store->setString(QStringLiteral("a"), QStringLiteral("1"));
        store->setStringList(QStringLiteral("b"), {QStringLiteral("2")});
        bool resumed = false;
        bool result = false;
        auto waiting = [&]() -> QCoro::Task<> {
            result = co_await store->setDouble(QStringLiteral("c"), 3);
            resumed = true;
        };
        QCoro::Task<> task = waiting();
        // The two dropped writes and the pending one reach the file before the destructor returns.
        // The waiting task resumes only when waitFor runs the event loop.
        store.reset();

        QCOMPARE(fileText(storePath()), dumped(Json({{"a", "1"}, {"b", Json::array({"2"})}, {"c", 3.0}})));
        QVERIFY(!resumed); // not from inside the destructor
        QCoro::waitFor(task);
        QVERIFY(resumed);
        QVERIFY(result);
    }

    // A change that would make the file larger than a store may read back
    // is not written: the file keeps what it had.
    void oversizedChangeIsNotWritten()
    {
        KeyValueStore store(storePath());
        QVERIFY(await(store.setString(QStringLiteral("a"), QStringLiteral("small"))));
        // kMaxFileBytes characters of text, plus quotes and the existing member, would make the
        // file larger than the limit, so the write is refused.
        const QString big(int(KeyValueStore::kMaxFileBytes), u'x');
        QVERIFY(!await(store.setString(QStringLiteral("b"), big)));
        QCOMPARE(fileText(storePath()), dumped(Json({{"a", "small"}})));
        // Removing the refused key succeeds and leaves the file as it was.
        QVERIFY(await(store.remove(QStringLiteral("b"))));
        QCOMPARE(fileText(storePath()), dumped(Json({{"a", "small"}})));
    }

    // Temporary files that an interrupted write left are removed by the next
    // owner of the file; other files in the folder stay.
    void staleTemporariesAreRemoved()
    {
        writeFile(storePath(), "{\"a\":\"x\"}");
        // A leftover of an interrupted write: the store path plus ".tmp-" and six characters. The
        // longer suffix, the .corrupt file and another file's temporary must all stay.
        const QString stale = storePath() + QStringLiteral(".tmp-Ab3xY9");
        const QStringList others{storePath() + QStringLiteral(".corrupt"), storePath() + QStringLiteral(".tmp-long-name"),
                                 QFileInfo(storePath()).path() + QStringLiteral("/other.json.tmp-Ab3xY9")};
        writeFile(stale, "{\"a\":");
        for (const QString &other : others)
            writeFile(other, "keep");
        KeyValueStore store(storePath());
        QCOMPARE(await(store.getString(QStringLiteral("a"))).value_or(none), QStringLiteral("x"));
        QVERIFY(!QFileInfo::exists(stale));
        for (const QString &other : others)
            QVERIFY2(QFileInfo::exists(other), qPrintable(other));
    }

    // While another process owns the file, a store reads it but never writes
    // it (nor clears its temporary files); once the owner is gone, the store
    // takes the file over.
    void anotherProcessOwnsTheFile()
    {
        QProcess owner;
        // Starts the helper in hold mode and waits up to 10 s for its "holding" line, which it
        // prints only after its write is on disk.
        owner.start(QStringLiteral(STORE_WRITER), {storePath(), QStringLiteral("hold")});
        QVERIFY(owner.waitForReadyRead(10'000));
        QCOMPARE(owner.readAllStandardOutput(), QByteArray("holding\n"));
        const QString temporary = storePath() + QStringLiteral(".tmp-Zz9zZ9");
        writeFile(temporary, "a write of the owner under way");
        const QString before = fileText(storePath());

        {
            KeyValueStore store(storePath());
            QVERIFY(!store.ownsFile());
            // The reason given names the owner's process id.
            QVERIFY2(store.ownershipProblem().contains(QStringLiteral("process %1").arg(owner.processId())),
                     qPrintable(store.ownershipProblem()));
            QCOMPARE(await(store.getString(QStringLiteral("owner"))).value_or(none), QStringLiteral("child"));
            // The write fails while another process owns the file, yet memory takes the new value,
            // as the next read shows.
            QVERIFY(!await(store.setString(QStringLiteral("owner"), QStringLiteral("parent"))));
            QVERIFY(!store.flush());
            QCOMPARE(await(store.getString(QStringLiteral("owner"))).value_or(none), QStringLiteral("parent"));
            QCOMPARE(fileText(storePath()), before);
            // The owner's temporary file is left in place.
            QVERIFY(QFileInfo::exists(temporary));

            owner.kill();
            QVERIFY(owner.waitForFinished(10'000));
            // Once the owner is killed, the next write succeeds and the store owns the file.
            QVERIFY(await(store.setString(QStringLiteral("owner"), QStringLiteral("parent"))));
            QVERIFY(store.ownsFile());
        }
        QCOMPARE(fileText(storePath()), dumped(Json({{"owner", "parent"}})));
    }

    // A folder that cannot be made (a file stands where it should be): the
    // write says so, nothing crashes, memory keeps the value, and once the
    // obstacle is gone the next write stores everything.
    void unwritableFolderFailsAndRecovers()
    {
        // A plain file named config stands where the store's first folder must be made.
        const QString blocker = m_dir->path() + QStringLiteral("/config");
        writeFile(blocker, "a file, not a folder");
        KeyValueStore store(storePath());
        QVERIFY(!await(store.setString(QStringLiteral("a"), QStringLiteral("1"))));
        QVERIFY(!store.flush());
        QCOMPARE(await(store.getString(QStringLiteral("a"))).value_or(none), QStringLiteral("1"));

        QVERIFY(QFile::remove(blocker));
        QVERIFY(await(store.setString(QStringLiteral("b"), QStringLiteral("2"))));
        QVERIFY(store.flush());
        // After the obstacle goes, the write of b also stores a, which memory kept after its
        // failed write.
        QCOMPARE(fileText(storePath()), dumped(Json({{"a", "1"}, {"b", "2"}})));
    }

    void defaultPath_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QString>("expected");
        const QString home = QDir::homePath();
        // An absolute XDG_CONFIG_HOME is used. An unset or relative one falls back to .config in
        // the home folder.
        QTest::newRow("set") << QByteArray("/srv/conf") << QStringLiteral("/srv/conf/tellwick-softphone/store.json");
        QTest::newRow("unset") << QByteArray() << home + QStringLiteral("/.config/tellwick-softphone/store.json");
        QTest::newRow("relative is ignored")
            << QByteArray("conf") << home + QStringLiteral("/.config/tellwick-softphone/store.json");
    }
    void defaultPath()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QString, expected);
        // The variable is saved and restored before the comparison, so a failing QCOMPARE cannot
        // leave it changed for later tests.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        if (xdgConfigHome.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgConfigHome);
        const QString path = KeyValueStore::defaultPath();
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(path, expected);
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
