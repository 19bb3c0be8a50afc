// The store file against a writer that is killed at any moment: a child
// process writes every key over and over and is killed with SIGKILL at a
// random moment, 200 times. After each kill the file parses and every key
// holds either its old value (from before this child) or one the child wrote:
// the newest generation or the one before it, never anything older than what
// the child had seen reach the disk. The next owner clears the temporary
// files a kill leaves behind.

#include "store/keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <csignal>
#include <limits>

using namespace tellwick;
using Json = nlohmann::ordered_json;

namespace {

constexpr int Keys = 8;

QStringList temporaries(const QString &storePath)
{
    const QFileInfo info(storePath);
    return info.absoluteDir().entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestStoreKill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void survivesKillsAtRandomMoments()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tellwick-softphone/store.json"));
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);

        std::array<qint64, Keys> previous{}; // each key after the last round
        int killedWhileWriting = 0;
        for (int round = 0; round < 200; ++round) {
            QProcess writer;
            writer.start(QStringLiteral(STORE_WRITER), {path, QStringLiteral("loop")});
            QVERIFY2(writer.waitForStarted(10'000), qPrintable(writer.errorString()));
            QByteArray out;
            while (!out.contains("ready\n")) {
                QVERIFY2(writer.waitForReadyRead(10'000), out.constData());
                out += writer.readAllStandardOutput();
            }
            QTest::qSleep(int(random.bounded(40)));
            ::kill(pid_t(writer.processId()), SIGKILL);
            QVERIFY(writer.waitForFinished(10'000));
            out += writer.readAllStandardOutput();

            // The last generation the writer saw on disk.
            qint64 confirmed = 0;
            const QList<QByteArray> lines = out.split('\n');
            for (const QByteArray &line : lines)
                confirmed = std::max(confirmed, line.toLongLong());
            if (!temporaries(path).isEmpty())
                ++killedWhileWriting;

            QFile file(path);
            if (!file.exists()) {
                QCOMPARE(confirmed, 0);
                continue;
            }
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            const Json stored = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
            QVERIFY2(stored.is_object(), bytes.left(200).constData());
            std::array<qint64, Keys> now{};
            for (int k = 0; k < Keys; ++k) {
                const auto it = stored.find("k" + std::to_string(k));
                QVERIFY2(it != stored.end() && it->is_string(), bytes.left(200).constData());
                now[size_t(k)] = QByteArray::fromStdString(it->get<std::string>()).toLongLong();
            }
            // k0 is written first: it holds the newest generation on disk.
            const qint64 newest = now[0];
            for (size_t k = 0; k < now.size(); ++k) {
                const qint64 v = now[k];
                const bool old = v == previous[k];
                const bool written = (v == newest || v == newest - 1) && v > previous[k];
                QVERIFY2(old || written, qPrintable(QStringLiteral("round %1: k%2 = %3 (was %4, newest %5): %6")
                                                        .arg(round).arg(k).arg(v).arg(previous[k]).arg(newest)
                                                        .arg(QString::fromUtf8(bytes))));
                QVERIFY2(v >= confirmed, qPrintable(QStringLiteral("round %1: k%2 = %3, but %4 was on disk")
                                                        .arg(round).arg(k).arg(v).arg(confirmed)));
            }
            previous = now;
        }
        qInfo("%d of 200 kills left a write unfinished", killedWhileWriting);

        // The next owner clears what the last kill left behind.
        KeyValueStore store(path);
        QVERIFY(store.ownsFile());
        QVERIFY(QCoro::waitFor(store.getString(QStringLiteral("k0"))));
        QCOMPARE(temporaries(path), QStringList());
        QVERIFY(previous[0] > 0);
    }
};

QTEST_GUILESS_MAIN(TestStoreKill)
#include "tst_storekill.moc"
