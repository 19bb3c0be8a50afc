// The rig that the other tests stand on: every test runs in a throwaway home,
// and tests that ask for them get a working Secret Service and a sound server.
// If one of these breaks, the tests that rely on it fail in confusing ways (or
// touch the real user's keyring), so the rig is checked on its own here.

#include <QAudioDevice>
#include <QDirIterator>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>

#include <qt6keychain/keychain.h>

#include <pwd.h>
#include <unistd.h>

#include <memory>

namespace {

const QString Service = QStringLiteral("tellwick.softphone.selfcheck");

struct JobResult {
    QKeychain::Error error;
    QString errorString;
    QString text;
};

JobResult run(std::unique_ptr<QKeychain::Job> job)
{
    job->setAutoDelete(false);
    job->setKey(Service);
    QSignalSpy finished(job.get(), &QKeychain::Job::finished);
    job->start();
    if (!finished.wait(10000))
        return {QKeychain::OtherError, QStringLiteral("no answer from the keychain in 10 s"), {}};
    QString text;
    if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job.get()))
        text = read->textData();
    return {job->error(), job->errorString(), text};
}

JobResult writeSecret(const QString &value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(Service);
    job->setTextData(value);
    return run(std::move(job));
}

JobResult readSecret()
{
    return run(std::make_unique<QKeychain::ReadPasswordJob>(Service));
}

JobResult deleteSecret()
{
    return run(std::make_unique<QKeychain::DeletePasswordJob>(Service));
}

QStringList pactl(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Second column of `pactl list short ...`: the names.
QStringList names(const QStringList &lines)
{
    QStringList out;
    for (const QString &line : lines)
        out << line.section(QLatin1Char('\t'), 1, 1);
    return out;
}

} // namespace

class FixturesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void homeIsThrowaway()
    {
        const QString home = QDir::homePath();
        const passwd *pw = getpwuid(getuid());
        QVERIFY(pw);
        QVERIFY2(home != QString::fromLocal8Bit(pw->pw_dir), qPrintable(home));
        QVERIFY(QDir(home).exists());
        for (auto location : {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation,
                              QStandardPaths::GenericCacheLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            QVERIFY2(path.startsWith(home + QLatin1Char('/')), qPrintable(path));
        }
        QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
        QVERIFY(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("offscreen"));
    }

    void keychainWritesReadsAndDeletes()
    {
        const QString secret = QStringLiteral("selfcheck-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

        JobResult r = readSecret();
        QVERIFY2(r.error == QKeychain::EntryNotFound, qPrintable(r.errorString));

        r = writeSecret(secret);
        QVERIFY2(r.error == QKeychain::NoError, qPrintable(r.errorString));
        r = readSecret();
        QVERIFY2(r.error == QKeychain::NoError, qPrintable(r.errorString));
        QCOMPARE(r.text, secret);

        // The keyring is the fresh one under this home, and the secret is
        // nowhere in the home in plain text (no plaintext fallback).
        const QString keyrings = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/keyrings/login.keyring");
        QVERIFY2(QFile::exists(keyrings), qPrintable(keyrings));
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                QVERIFY2(!f.readAll().contains(secret.toUtf8()), qPrintable(f.fileName()));
        }

        r = deleteSecret();
        QVERIFY2(r.error == QKeychain::NoError, qPrintable(r.errorString));
        r = readSecret();
        QVERIFY2(r.error == QKeychain::EntryNotFound, qPrintable(r.errorString));
    }

    void soundServerHasNullSinkAndSource()
    {
        QVERIFY(!qEnvironmentVariableIsEmpty("PULSE_SERVER"));
        QVERIFY2(!pactl({QStringLiteral("info")}).isEmpty(), "pactl info failed");
        QVERIFY(names(pactl({"list", "short", "sinks"})).contains(QStringLiteral("tellwick_null")));
        QVERIFY(names(pactl({"list", "short", "sources"})).contains(QStringLiteral("tellwick_sine")));
    }

    void qtMultimediaSeesTheSoundServer()
    {
        QStringList outputs;
        for (const QAudioDevice &d : QMediaDevices::audioOutputs())
            outputs << QString::fromUtf8(d.id());
        QStringList inputs;
        for (const QAudioDevice &d : QMediaDevices::audioInputs())
            inputs << QString::fromUtf8(d.id());
        QVERIFY2(outputs.contains(QStringLiteral("tellwick_null")), qPrintable(outputs.join(u',')));
        QVERIFY2(inputs.contains(QStringLiteral("tellwick_sine")), qPrintable(inputs.join(u',')));
        QCOMPARE(QMediaDevices::defaultAudioOutput().id(), QByteArray("tellwick_null"));
    }
};

QTEST_GUILESS_MAIN(FixturesTest)
#include "tst_fixtures.moc"
