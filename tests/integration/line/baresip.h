#pragma once

// baresip as an independent far end on the rig's Kamailio: registered over
// UDP as one of the rig's lines, driven through its TCP control (netstrings
// of JSON), sending a 1 kHz tone and (unless told not to) keeping what it
// decodes in WAV files. The call benchmark uses it too.

#include <QByteArray>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace tellwick::testing {

class Baresip
{
public:
    struct Options
    {
        // Keep what it decodes in WAV files (heardFile()); without them what
        // it decodes goes nowhere, so its CPU is the call's alone.
        bool recordHeard = true;
        // Its registration interval.
        int registerSeconds = 60;
        // Noise suppression and gain control on its microphone (speex's
        // preprocessor), as a softphone asks of its own.
        bool processSound = false;
        // Its audio codec modules, and the codecs its account offers and
        // accepts in that order (baresip's audio_codecs, as "opus/48000/2";
        // empty: all the modules give). The default is a phone that speaks
        // Opus and G.711. Its tone source plays at 48 kHz only, so a call
        // between two baresips must not settle on an 8 kHz codec.
        QStringList codecModules{QStringLiteral("g711"), QStringLiteral("opus")};
        QString accountCodecs;
        // Rings on an incoming call until told to "accept", instead of
        // answering at once.
        bool answerManually = false;
    };

    Baresip() = default;
    explicit Baresip(Options options) : m_options(options) {}
    ~Baresip() { stop(); }

    // Called with each call event as it arrives on the control connection.
    void onEvent(std::function<void(const QJsonObject &)> handler) { m_onEvent = std::move(handler); }

    // Starts baresip as `line` (password `password`) registering through
    // `udpServer` ("127.0.0.1:PORT") in `domain`; waits for the registration.
    // An empty text on success, else what went wrong.
    QString start(const QString &line, const QString &password, const QString &udpServer, const QString &domain)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("baresip"));
        if (program.isEmpty())
            return QStringLiteral("baresip is not installed (scripts/setup installs it)");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const quint16 ctrlPort = freePort();
        QFile config(m_dir.filePath(QStringLiteral("config")));
        if (!config.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the config");
        QString text = QStringLiteral("sip_listen 127.0.0.1:0\n"
                                      "net_interface 127.0.0.1\n"
                                      "net_af ipv4\n"
                                      "ctrl_tcp_listen 127.0.0.1:%1\n"
                                      "module_path /usr/lib/baresip/modules\n"
                                      "module ausine.so\n"
                                      "module aubridge.so\n"
                                      "module_app account.so\n"
                                      "module_app menu.so\n"
                                      "module_app ctrl_tcp.so\n"
                                      "audio_source ausine,1000\n"
                                      // ausine makes 48 kHz stereo only: baresip
                                      // resamples it for narrowband codecs.
                                      "ausrc_srate 48000\n"
                                      "ausrc_channels 2\n"
                                      "audio_player aubridge,heard\n"
                                      "audio_alert aubridge,alert\n")
                           .arg(ctrlPort);
        for (const QString &codec : m_options.codecModules)
            text += QStringLiteral("module %1.so\n").arg(codec);
        if (m_options.processSound)
            text += QStringLiteral("module speex_pp.so\n");
        if (m_options.recordHeard)
            text += QStringLiteral("module aufile.so\nmodule sndfile.so\nsnd_path %1\n").arg(m_dir.path());
        config.write(text.toUtf8());
        config.close();
        QFile accounts(m_dir.filePath(QStringLiteral("accounts")));
        if (!accounts.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the accounts");
        QString account = QStringLiteral("<sip:%1@%2>;auth_pass=%3;outbound=\"sip:%4;transport=udp\";regint=%5;"
                                         "answermode=%6")
                              .arg(line, domain, password, udpServer)
                              .arg(m_options.registerSeconds)
                              .arg(m_options.answerManually ? QStringLiteral("manual") : QStringLiteral("auto"));
        if (!m_options.accountCodecs.isEmpty())
            account += QStringLiteral(";audio_codecs=") + m_options.accountCodecs;
        accounts.write((account + QLatin1Char('\n')).toUtf8());
        accounts.close();
        QFile(m_dir.filePath(QStringLiteral("contacts"))).open(QIODevice::WriteOnly);

        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, {QStringLiteral("-f"), m_dir.path()});
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("baresip did not start");
        if (!QTest::qWaitFor([&] { return output().contains("200 OK"); }, 10000))
            return QStringLiteral("baresip did not register:\n") + QString::fromUtf8(output());
        m_ctrl.connectToHost(QStringLiteral("127.0.0.1"), ctrlPort);
        if (!m_ctrl.waitForConnected(5000))
            return QStringLiteral("no connection to baresip's control port");
        QObject::connect(&m_ctrl, &QTcpSocket::readyRead, [this] { readControl(); });
        return {};
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_ctrl.abort();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Sends a control command ("dial", "hangup", "accept", ...).
    void command(const QString &name, const QString &params = QString())
    {
        const QByteArray body =
            QJsonDocument(QJsonObject{{QStringLiteral("command"), name}, {QStringLiteral("params"), params},
                                      {QStringLiteral("token"), QStringLiteral("t%1").arg(++m_token)}})
                .toJson(QJsonDocument::Compact);
        m_ctrl.write(QByteArray::number(body.size()) + ':' + body + ',');
        m_ctrl.flush();
    }

    qint64 pid() const { return m_process.processId(); }

    // The call events so far ("CALL_RINGING", "CALL_ESTABLISHED", "CALL_CLOSED", ...).
    QStringList eventTypes() const
    {
        QStringList out;
        for (const QJsonObject &e : m_events)
            out << e.value(QStringLiteral("type")).toString();
        return out;
    }
    const QList<QJsonObject> &events() const { return m_events; }
    bool waitForEvent(const QString &type, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return eventTypes().contains(type); }, ms);
    }

    QByteArray output()
    {
        m_output += m_process.readAll();
        return m_output;
    }
    // What baresip decoded of its last call (the sndfile module's dump).
    QString heardFile() const
    {
        const QStringList dumps =
            QDir(m_dir.path()).entryList({QStringLiteral("*-dec.wav")}, QDir::Files, QDir::Time);
        return dumps.isEmpty() ? QString() : m_dir.filePath(dumps.first());
    }

private:
    static quint16 freePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

    // Netstrings: "LEN:JSON,".
    void readControl()
    {
        m_buffer += m_ctrl.readAll();
        for (;;) {
            const qsizetype colon = m_buffer.indexOf(':');
            if (colon <= 0)
                return;
            bool ok = false;
            const qsizetype length = m_buffer.left(colon).toLongLong(&ok);
            if (!ok || m_buffer.size() < colon + 1 + length + 1)
                return;
            const QJsonObject message = QJsonDocument::fromJson(m_buffer.mid(colon + 1, length)).object();
            m_buffer.remove(0, colon + 1 + length + 1);
            if (!message.value(QStringLiteral("event")).toBool())
                continue;
            m_events << message;
            if (m_onEvent)
                m_onEvent(message);
        }
    }

    Options m_options;
    std::function<void(const QJsonObject &)> m_onEvent;
    QTemporaryDir m_dir;
    QProcess m_process;
    QTcpSocket m_ctrl;
    QByteArray m_buffer;
    QByteArray m_output;
    QList<QJsonObject> m_events;
    int m_token = 0;
};

} // namespace tellwick::testing
