/*
 * Tests ActivityLog: each line is stamped with the time of a manual Scheduler clock, may be echoed
 * to standard output, and only the newest 200 lines are kept and written to a KeyValueStore under
 * ActivityLog::StoreKey. Each test builds a Run over a store file that init deletes first, and
 * reads what reached disk through stored(), which opens the file again. restoreLog puts the stored
 * lines first, then the restart marker, then this run's lines, which may have been written while
 * the restore was pending. A corrupt store is ignored, and StdoutCapture lets the echo test see
 * what was printed.
 */
#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "records/activitylog.h"
#include "store/keyvaluestore.h"

#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace tellwick;
using namespace std::chrono_literals;

namespace {

// Captures what is written to standard output while it lives.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Flush first so output buffered before the capture still goes to the real stdout; the
        // saved duplicate is what finish puts back on descriptor 1.
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        m_file = std::tmpfile();
        dup2(fileno(m_file), STDOUT_FILENO);
    }
    QString finish()
    {
        // Flush before restoring the descriptor, or echoed text still sitting in the stdio buffer
        // would go to the terminal instead of the file.
        std::fflush(stdout);
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        std::rewind(m_file);
        QByteArray out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_file)) > 0)
            out.append(buf, qsizetype(n));
        // fclose also deletes the tmpfile; nothing else puts stdout back, so finish must run
        // before the capture is dropped.
        std::fclose(m_file);
        return QString::fromUtf8(out);
    }

private:
    int m_saved = -1;
    FILE *m_file = nullptr;
};

} // namespace

class TestActivityLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString storePath() const { return m_dir.filePath(QStringLiteral("store.json")); }

    struct Run {
        // The clock starts at 08:05:09 on a fixed date, so every stamp is predictable; clock and
        // store are declared before log because log is built from both. Echo is off by default so
        // the other tests print nothing.
        explicit Run(const QString &path, QTime at = QTime(8, 5, 9))
            : clock(Scheduler::manual(QDateTime(QDate(2026, 12, 16), at))), store(path), log(*clock, store)
        {
            log.setEchoEnabled(false);
        }
        std::unique_ptr<Scheduler> clock;
        KeyValueStore store;
        ActivityLog log;
    };

    QStringList stored()
    {
        KeyValueStore reopened(storePath());
        return QCoro::waitFor(reopened.getStringList(ActivityLog::StoreKey)).value_or(QStringList{"<none>"});
    }

private Q_SLOTS:
    // A store that goes away with writes in flight resumes their tasks from
    // the event loop; let it, so nothing is left suspended.
    void cleanup()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void init() { QFile::remove(storePath()); }

    void linesAreStampedAndEchoed()
    {
        Run run(storePath());
        run.log.setEchoEnabled(true);
        StdoutCapture capture;
        run.log.write(QStringLiteral("Registered with the SIP server"));
        // 61 minutes move the stamp from 08:05:09 to 09:06:09.
        run.clock->advance(61min);
        run.log.write(QStringLiteral("two\nlines"));
        const QString out = capture.finish();

        // A message with a newline stays one entry; the echo carries the "[softphone] " prefix
        // without a stamp, and text() joins the entries with newlines.
        QCOMPARE(run.log.lines(),
                 (QStringList{"08:05:09  Registered with the SIP server", "09:06:09  two\nlines"}));
        QCOMPARE(out, QStringLiteral("[softphone] Registered with the SIP server\n[softphone] two\nlines\n"));
        QCOMPARE(run.log.text(), QStringLiteral("08:05:09  Registered with the SIP server\n09:06:09  two\nlines"));
    }

    void emptyLogText()
    {
        Run run(storePath());
        QCOMPARE(run.log.text(), QStringLiteral("Nothing logged yet."));
    }

    void keepsTheNewest200AndStoresThem()
    {
        {
            Run run(storePath());
            for (int i = 1; i <= 201; ++i)
                run.log.write(QStringLiteral("line %1").arg(i));
            QCOMPARE(run.log.lines().size(), 200);
            QVERIFY(run.log.lines().first().endsWith(QStringLiteral("  line 2")));
            QVERIFY(run.log.lines().last().endsWith(QStringLiteral("  line 201")));
            // flush forces pending writes to disk before stored() reads the file.
            QVERIFY(run.store.flush());
            QCOMPARE(stored(), run.log.lines());
        }
    }

    void restartPutsStoredLinesFirst_data()
    {
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<int>("thisRun");
        QTest::newRow("few") << 3 << 2;
        QTest::newRow("full store") << 200 << 1;
        QTest::newRow("full store and full run") << 200 << 200;
    }

    void restartPutsStoredLinesFirst()
    {
        QFETCH(int, storedCount);
        QFETCH(int, thisRun);
        QStringList old;
        for (int i = 0; i < storedCount; ++i)
            old << QStringLiteral("07:00:00  old %1").arg(i);
        {
            KeyValueStore seed(storePath());
            QVERIFY(QCoro::waitFor(seed.setStringList(ActivityLog::StoreKey, old)));
        }

        Run run(storePath());
        // The restore starts first; this run's lines are written before it answers.
        auto restore = run.log.restoreLog();
        QStringList fresh;
        for (int i = 0; i < thisRun; ++i) {
            run.log.write(QStringLiteral("new %1").arg(i));
            fresh << QStringLiteral("08:05:09  new %1").arg(i);
        }
        QCoro::waitFor(std::move(restore));

        QStringList expected = old + QStringList{ActivityLog::RestartMarker} + fresh;
        // Keep the newest 200: for 200 stored and 1 fresh, 200+1+1 = 202 drops two old lines; for
        // 200 and 200, 401 lines keep only the fresh 200, so the marker and all old lines go.
        expected = expected.mid(std::max<qsizetype>(0, expected.size() - 200));
        QCOMPARE(run.log.lines(), expected);
        QCOMPARE(ActivityLog::RestartMarker, QStringLiteral("──── app restarted here ────"));

        // The next line stores the merged log.
        run.log.write(QStringLiteral("after"));
        QVERIFY(run.store.flush());
        QCOMPARE(stored(), run.log.lines());
    }

    void nothingStoredMeansNoMarker()
    {
        for (const QStringList &seedList : {QStringList{}, QStringList{"<none>"}}) {
            QFile::remove(storePath());
            if (seedList.isEmpty()) {
                KeyValueStore seed(storePath());
                QVERIFY(QCoro::waitFor(seed.setStringList(ActivityLog::StoreKey, {})));
            }
            Run run(storePath());
            auto restore = run.log.restoreLog();
            run.log.write(QStringLiteral("Softphone ready. Enter your account details to connect."));
            QCoro::waitFor(std::move(restore));
            QCOMPARE(run.log.lines(), QStringList{"08:05:09  Softphone ready. Enter your account details to connect."});
        }
    }

    void aCorruptStoreIsNoReasonToFail()
    {
        {
            QFile f(storePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Truncated JSON, so the store cannot be read.
            f.write("{\"tellwick.softphone.log\": [1, 2");
        }
        Run run(storePath());
        QCoro::waitFor(run.log.restoreLog());
        run.log.write(QStringLiteral("still here"));
        // Only the new line is present; the unreadable content is replaced in the store on the
        // next write.
        QCOMPARE(run.log.lines().size(), 1);
        QVERIFY(run.store.flush());
        QCOMPARE(stored(), run.log.lines());
    }

    void audioDevicesLine()
    {
        Run run(storePath());
        MediaEngine media;
        QCoro::waitFor(run.log.logDesktopAudio(media));
        // No sound server, no devices: nothing between the two labels.
        QCOMPARE(run.log.lines(), QStringList{"08:05:09  Microphones:  | sound outputs: "});
    }
};

QTEST_GUILESS_MAIN(TestActivityLog)
#include "tst_activitylog.moc"
