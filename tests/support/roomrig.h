/*
 * Starts and stops the Node room server and LiveKit's JavaScript client participants as child
 * processes for tests. RoomServer launches server.mjs on a port the server picks, blocks until the
 * server prints a JSON line naming that port, passes the API secret through the environment, and
 * mints tokens by running token.mjs. jsClient combines url() and token() to start a JsParticipant.
 * A JsParticipant runs jsclient.mjs, reads its stdout as one JSON event per line, and sends
 * commands as compact JSON lines on stdin. Waiting in both classes spins the Qt event loop,
 * because events and replies arrive only through signals.
 */
#pragma once

// The video room rig: the test room server (tools/roomserver, Node) on the
// test's own network namespace (tests/fixtures/in-netns), its tokens, and
// LiveKit's own JavaScript client as other participants that the test
// drives and reads. Everything is stopped with the rig.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace tellwick::testing {

// Every script path is built from TELLWICK_SOURCE_DIR; if it is unset the path becomes
// /tools/roomserver.
inline QString roomServerDir()
{
    return qEnvironmentVariable("TELLWICK_SOURCE_DIR") + QStringLiteral("/tools/roomserver");
}

// A participant played by LiveKit's JavaScript client: its events as JSON
// objects, its commands as JSON lines.
class JsParticipant
{
public:
    // The extra arguments follow the script path, and the process starts at once. The two output
    // channels are kept apart so that stdout carries only events.
    explicit JsParticipant(const QStringList &args)
    {
        m_process.setProgram(QStringLiteral("node"));
        m_process.setArguments(QStringList{roomServerDir() + QStringLiteral("/jsclient.mjs")} + args);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // Events are parsed only when readyRead fires inside the event loop, so a test must spin
        // the loop, as waitFor does, to see new ones.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readEvents(); });
        // The error output is accumulated for log() and story().
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
        m_process.start();
    }
    // The client is asked to terminate and gets 3 s to exit before it is killed; the last short
    // wait lets the kill finish before the QProcess is destroyed.
    ~JsParticipant()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(3000))
                m_process.kill();
            m_process.waitForFinished(1000);
        }
    }

    // Each command is one compact JSON object ended by a newline.
    void command(const QJsonObject &cmd)
    {
        m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + '\n');
    }
    const std::vector<QJsonObject> &events() const { return m_events; }
    // The newest event that matches, waiting up to `ms` for one to come.
    std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject &)> &match, int ms)
    {
        QElapsedTimer t;
        t.start();
        // Events are checked in arrival order from the first, and the first match is returned;
        // `seen` keeps events already tested from being tested again on each pass.
        for (size_t seen = 0;;) {
            for (; seen < m_events.size(); ++seen)
                if (match(m_events[seen]))
                    return m_events[seen];
            // Gives up after `ms` or once the client has exited; otherwise qWait pumps the event
            // loop for 20 ms so readEvents can append more events.
            if (t.elapsed() > ms || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            QTest::qWait(20);
        }
    }
    std::optional<QJsonObject> waitForEvent(const QString &name, int ms)
    {
        return waitFor([&](const QJsonObject &e) { return e.value(QStringLiteral("event")).toString() == name; }, ms);
    }
    QByteArray log() const { return m_log; }
    // The last events and what the client wrote on its error output, for a
    // failure's message.
    QByteArray story() const
    {
        QByteArray out;
        // Starts 30 events from the end: with 45 events, i runs from 15 to 44; with fewer than 30,
        // it runs from 0.
        for (size_t i = m_events.size() > 30 ? m_events.size() - 30 : 0; i < m_events.size(); ++i)
            out += QJsonDocument(m_events[i]).toJson(QJsonDocument::Compact) + '\n';
        // At most the last 2000 bytes of the error output follow the events.
        return out + m_log.right(2000);
    }
    QProcess &process() { return m_process; }

private:
    void readEvents()
    {
        // A partial line stays buffered until its newline arrives, and lines that are not JSON
        // objects are dropped.
        while (m_process.canReadLine()) {
            const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine());
            if (doc.isObject())
                m_events.push_back(doc.object());
        }
    }
    QProcess m_process;
    std::vector<QJsonObject> m_events;
    QByteArray m_log;
};

// The room server, reached on 10.200.0.1 (the namespace's veth address).
class RoomServer
{
public:
    // The key goes on the command line; the secret goes only through withSecret().
    static constexpr const char *apiKey = "rigkey";
    static constexpr const char *apiSecret = "rig-secret-that-is-long-enough-for-hs256";

    explicit RoomServer(const QStringList &extra = {})
    {
        m_process.setProgram(QStringLiteral("node"));
        // Port 0 lets the server choose its port. --verbose is added only when
        // TELLWICK_ROOMSERVER_VERBOSE is set.
        m_process.setArguments(QStringList{roomServerDir() + QStringLiteral("/server.mjs"), QStringLiteral("--port"),
                                           QStringLiteral("0"), QStringLiteral("--host"), QStringLiteral("0.0.0.0"),
                                           QStringLiteral("--api-key"), QString::fromLatin1(apiKey)}
                               + extra
                               + (qEnvironmentVariableIsSet("TELLWICK_ROOMSERVER_VERBOSE") ? QStringList{QStringLiteral("--verbose")}
                                                                                          : QStringList{}));
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_log += m_process.readAllStandardError(); });
        // The environment must be set before start() for the child to see the secret.
        m_process.setProcessEnvironment(withSecret());
        m_process.start();
        QElapsedTimer t;
        t.start();
        // Reads stdout line by line for up to 20 s until a line carries a nonzero "listening"
        // value; lines without it yield 0 and the loop goes on. If the server exits or time runs
        // out, m_port stays 0 and running() reports false.
        while (m_port == 0 && t.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
            if (m_process.canReadLine() || m_process.waitForReadyRead(100)) {
                const QJsonDocument doc = QJsonDocument::fromJson(m_process.readLine());
                m_port = doc.object().value(QStringLiteral("listening")).toInt();
            }
        }
    }
    ~RoomServer()
    {
        // The log file is written only after the process has been stopped.
        stop();
        // TELLWICK_ROOMSERVER_LOG=FILE keeps what the server said (with
        // TELLWICK_ROOMSERVER_VERBOSE=1: every message), for a look after a failure.
        if (const QString path = qEnvironmentVariable("TELLWICK_ROOMSERVER_LOG"); !path.isEmpty()) {
            QFile file(path);
            // Append mode lets several rigs in one run add to the same file.
            if (file.open(QIODevice::Append))
                file.write(m_log);
        }
    }

    static QString host() { return QStringLiteral("10.200.0.1"); }
    // The secret goes by the environment, not the command line.
    static QProcessEnvironment withSecret()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LIVEKIT_API_SECRET"), QString::fromLatin1(apiSecret));
        return env;
    }
    int port() const { return m_port; }
    // False both before a port was read and after the process has stopped.
    bool running() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    QString url() const { return QStringLiteral("ws://%1:%2").arg(host()).arg(m_port); }
    QString httpBase() const { return QStringLiteral("http://%1:%2").arg(host()).arg(m_port); }
    QByteArray log() const { return m_log; }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // The server gets 5 s to exit on its own before it is killed.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(1000);
    }

    // Runs token.mjs synchronously with the same key and secret as the server, waiting up to 15 s.
    // The token is whatever it printed on stdout, trimmed.
    static QString token(const QString &identity, const QString &name, const QString &room, int ttlSeconds = 3600)
    {
        QProcess p;
        p.setProcessEnvironment(withSecret());
        p.start(QStringLiteral("node"), {roomServerDir() + QStringLiteral("/token.mjs"), QStringLiteral("--api-key"),
                                         QString::fromLatin1(apiKey), QStringLiteral("--identity"), identity,
                                         QStringLiteral("--name"), name, QStringLiteral("--room"), room,
                                         QStringLiteral("--ttl"), QString::number(ttlSeconds)});
        p.waitForFinished(15000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // A control route (POST /_cut?identity=X&ms=N, GET /_state, ...); the
    // server answers them on loopback.
    QByteArray control(const QByteArray &method, const QString &pathAndQuery) const
    {
        QNetworkAccessManager http;
        // Control routes go to loopback on the same port, not to host().
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port) + pathAndQuery));
        // The reply is declared after the manager, so it is destroyed before the manager.
        std::unique_ptr<QNetworkReply> reply(http.sendCustomRequest(request, method));
        QElapsedTimer t;
        t.start();
        // Polls for up to 10 s while qWait runs the event loop that drives the request; an
        // unfinished reply returns only what it has read so far.
        while (!reply->isFinished() && t.elapsed() < 10000)
            QTest::qWait(10);
        return reply->readAll();
    }

    std::unique_ptr<JsParticipant> jsClient(const QString &identity, const QString &room, const QStringList &extra = {}) const
    {
        // The identity also serves as the token's display name and as the client's --name; the
        // extra arguments go last.
        return std::make_unique<JsParticipant>(QStringList{QStringLiteral("--url"), url(), QStringLiteral("--token"),
                                                           token(identity, identity, room), QStringLiteral("--name"), identity}
                                               + extra);
    }

private:
    QProcess m_process;
    // Stays 0 until the start-up line reports the listening port.
    int m_port = 0;
    QByteArray m_log;
};

} // namespace tellwick::testing
