#pragma once

// The reference line service for a test: a certificate authority made for
// this run alone (only the test trusts it), and a service started on a free
// loopback port with the test's own seed, stopped by PID when the rig goes.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

#include <QCoro/QCoroProcess>

#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <memory>

namespace tellwick::testing {

using SeedJson = nlohmann::ordered_json;

// A CA and a server certificate for 127.0.0.1, made with openssl.
class TestCa
{
public:
    bool make()
    {
        return QCoro::waitFor(makeTask());
    }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }

    // Trusts this CA and nothing else.
    QSslConfiguration trustOnlyThis() const
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromPath(caFile()));
        return tls;
    }

private:
    QCoro::Task<bool> run(QStringList args)
    {
        QProcess openssl;
        openssl.setWorkingDirectory(m_dir.path());
        openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        openssl.setStandardOutputFile(QProcess::nullDevice());
        openssl.start(QStringLiteral("openssl"), args);
        co_await qCoro(openssl).waitForFinished(30'000);
        co_return openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
    }

    QCoro::Task<bool> makeTask()
    {
        if (!m_dir.isValid())
            co_return false;
        const QString ec = QStringLiteral("ec_paramgen_curve:prime256v1");
        QFile ext(m_dir.filePath(QStringLiteral("ext")));
        if (!ext.open(QIODevice::WriteOnly))
            co_return false;
        ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        ext.close();
        // (Each list is built before its co_await: g++ 12 cannot take a
        // braced list of literals as an argument there.)
        const QStringList ca = QStringLiteral("req -x509 -newkey ec -pkeyopt %1 -nodes -days 2 -keyout ca.key "
                                              "-out ca.pem")
                                   .arg(ec)
                                   .split(u' ')
                               << QStringLiteral("-subj") << QStringLiteral("/CN=Tellwick line service test CA");
        const QStringList request =
            QStringLiteral("req -newkey ec -pkeyopt %1 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr")
                .arg(ec)
                .split(u' ');
        const QStringList sign = QStringLiteral("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                                                "-days 2 -extfile ext -out server.pem")
                                     .split(u' ');
        if (!co_await run(ca))
            co_return false;
        if (!co_await run(request))
            co_return false;
        co_return co_await run(sign);
    }

    QTemporaryDir m_dir;
};

// One running reference line service.
class RefService
{
public:
    RefService(const TestCa &ca, const SeedJson &seed) : m_ca(ca), m_seed(seed) {}
    ~RefService() { stop(); }

    bool start() { return QCoro::waitFor(startTask()); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // SIGTERM to its PID
        if (!QCoro::waitFor(qCoro(m_process).waitForFinished(5'000)))
            m_process.kill();
    }

    // "127.0.0.1:PORT": the service host of the build under test.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // What the service logged (method, path and status of each request) and
    // this process has read so far. The service logs a request before it
    // answers, but its reply can arrive here before the log pipe is read:
    // to see a request just answered, use waitForLog.
    QString log()
    {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    // Waits until the service logged `text` (a request it holds, for example)
    // `times` times in all.
    bool waitForLog(const QString &text, qsizetype times = 1, int ms = 5000)
    {
        // Polled: an awaited signal with a time limit is unsafe in this QCoro
        // when the signal fires twice before the loop turns.
        return QTest::qWaitFor([&] { return log().count(text) >= times; }, ms);
    }

    // The seed of the lines 1001 to 1003 that the sandbox and the rig share.
    static SeedJson standardSeed()
    {
        QFile file(QStringLiteral(TELLWICK_REFSERVICE_SEED));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read the reference seed");
        return SeedJson::parse(file.readAll().toStdString());
    }

private:
    QCoro::Task<bool> startTask()
    {
        QFile seed(m_dir.filePath(QStringLiteral("seed.json")));
        if (!m_dir.isValid() || !seed.open(QIODevice::WriteOnly))
            co_return false;
        seed.write(QByteArray::fromStdString(m_seed.dump()));
        seed.close();
        m_process.start(QStringLiteral(TELLWICK_REFSERVICE),
                        {QStringLiteral("--seed"), seed.fileName(), QStringLiteral("--cert"), m_ca.certFile(),
                         QStringLiteral("--key"), m_ca.keyFile(), QStringLiteral("--port"), QStringLiteral("0")});
        if (!co_await qCoro(m_process).waitForStarted(10'000))
            co_return false;
        QByteArray out;
        while (!out.contains('\n')) {
            if (!co_await qCoro(m_process).waitForReadyRead(10'000))
                co_return false;
            out += m_process.readAllStandardOutput();
        }
        const QByteArray line = out.left(out.indexOf('\n')).trimmed();
        if (!line.startsWith("listening on "))
            co_return false;
        m_port = line.mid(13).toUShort();
        co_return m_port != 0;
    }

    const TestCa &m_ca;
    SeedJson m_seed;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

} // namespace tellwick::testing
