// One program per user: a second start hands its link to the running one and
// ends; a start after the running one died takes over. Real processes, a
// private runtime folder.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>

#include <csignal>
#include <sys/types.h>

namespace {

struct Probe {
    QProcess process;
    QByteArray out;

    void start(const QString &folder, const QString &link = {}, const QString &store = {})
    {
        QStringList args{folder, link};
        if (!store.isEmpty())
            args << store;
        process.start(QStringLiteral(LINKS_PROBE), args);
    }
    // Waits until the probe printed `line`.
    bool waitFor(const QByteArray &line)
    {
        return QCoro::waitFor([](Probe *p, QByteArray line) -> QCoro::Task<bool> {
            while (!p->out.split('\n').contains(line)) {
                if (!co_await qCoro(p->process).waitForReadyRead(10'000))
                    co_return false;
                p->out += p->process.readAllStandardOutput();
            }
            co_return true;
        }(this, line));
    }
    int finish()
    {
        QCoro::waitFor(qCoro(process).waitForFinished(10'000));
        out += process.readAllStandardOutput();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    ~Probe()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            QCoro::waitFor(qCoro(process).waitForFinished(5'000));
        }
    }
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void secondStartHandsOver_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QByteArray>("received");
        QTest::newRow("a setup link") << "tellwick://setup?p=reception-1001"
                                      << QByteArray("link: tellwick://setup?p=reception-1001");
        QTest::newRow("no link") << "" << QByteArray("activate");
    }

    void secondStartHandsOver()
    {
        QFETCH(QString, link);
        QFETCH(QByteArray, received);
        QTemporaryDir runtime;
        Probe first;
        first.start(runtime.path(), QStringLiteral("tellwick:?p=first"));
        QVERIFY(first.waitFor("running"));
        QCOMPARE(QFileInfo(runtime.filePath(QStringLiteral("tellwick-softphone"))).permissions() & 0x0077,
                 QFile::Permissions());

        Probe second;
        second.start(runtime.path(), link);
        QCOMPARE(second.finish(), 0);
        QCOMPARE(second.out, QByteArray("handed over\n"));
        QVERIFY(first.waitFor(received));
    }

    // A running program that died leaves its lock and socket behind; the
    // next start takes over.
    void startAfterACrash()
    {
        QTemporaryDir runtime;
        {
            Probe crashed;
            crashed.start(runtime.path());
            QVERIFY(crashed.waitFor("running"));
            crashed.process.kill();
            QCOMPARE(crashed.finish(), -1);
        }
        Probe next;
        next.start(runtime.path(), QStringLiteral("tellwick:?p=x"));
        QVERIFY(next.waitFor("running"));
        Probe third;
        third.start(runtime.path(), QStringLiteral("tellwick:?p=y"));
        QCOMPARE(third.finish(), 0);
        QVERIFY(next.waitFor("link: tellwick:?p=y"));
    }

    // A start that can neither hand its link over nor own the store does not
    // run beside the program that owns it: it says why and ends. The owner
    // is a running program that does not answer (stopped), or one of
    // another session (another runtime folder, the same store).
    void secondStartCannotShareTheStore_data()
    {
        QTest::addColumn<bool>("sameSession");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("running program does not answer") << true << QByteArray("but did not answer");
        QTest::newRow("running in another session") << false << QByteArray("in another session");
    }

    void secondStartCannotShareTheStore()
    {
        QFETCH(bool, sameSession);
        QFETCH(QByteArray, says);
        QTemporaryDir runtime, otherRuntime, config;
        const QString store = config.filePath(QStringLiteral("tellwick-softphone/store.json"));
        Probe first;
        first.start(runtime.path(), {}, store);
        QVERIFY(first.waitFor("running"));
        if (sameSession)
            ::kill(pid_t(first.process.processId()), SIGSTOP);

        Probe second;
        second.start(sameSession ? runtime.path() : otherRuntime.path(), QStringLiteral("tellwick:?p=x"), store);
        const int exitCode = second.finish();
        if (sameSession)
            ::kill(pid_t(first.process.processId()), SIGCONT);
        QCOMPARE(exitCode, 4);
        QVERIFY2(second.out.startsWith("refused: Tellwick is already running (process "
                                       + QByteArray::number(first.process.processId())),
                 second.out.constData());
        QVERIFY2(second.out.contains(says), second.out.constData());

        // Once the owner has gone, a start runs again.
        first.process.kill();
        first.finish();
        Probe third;
        third.start(otherRuntime.path(), {}, store);
        QVERIFY(third.waitFor("running"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
