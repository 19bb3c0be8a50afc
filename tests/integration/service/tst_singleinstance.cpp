// One program per user: a second start hands its link to the running one and
// ends; a start after the running one died takes over. Real processes, a
// private runtime folder.

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroProcess>
#include <QCoro/QCoroTask>

namespace {

struct Probe {
    QProcess process;
    QByteArray out;

    void start(const QString &folder, const QString &link = {})
    {
        process.start(QStringLiteral(LINKS_PROBE), {folder, link});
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
        QVERIFY(first.waitFor("primary"));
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
            QVERIFY(crashed.waitFor("primary"));
            crashed.process.kill();
            QCOMPARE(crashed.finish(), -1);
        }
        Probe next;
        next.start(runtime.path(), QStringLiteral("tellwick:?p=x"));
        QVERIFY(next.waitFor("primary"));
        Probe third;
        third.start(runtime.path(), QStringLiteral("tellwick:?p=y"));
        QCOMPARE(third.finish(), 0);
        QVERIFY(next.waitFor("link: tellwick:?p=y"));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
