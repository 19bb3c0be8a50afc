#pragma once

// SIPp as a far end on the rig's UDP side: the scenario files of
// tests/integration/line/sipp with their shared pieces written out, and the
// sipp process that plays one.

#include "rigphone.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace tellwick::testing {

// An SDP of G.711 (A-law first) with telephone events, media `direction`,
// session version `version`, for SIPp's media port; with `video`, a VP8
// video line with the same direction after it.
inline QString sippSdp(const QString &direction, int version, bool video = false)
{
    if (video)
        return sippSdp(direction, version)
               + QStringLiteral("m=video [media_port+2] RTP/AVP 96\n"
                                "a=rtpmap:96 VP8/90000\n"
                                "a=%1\n")
                     .arg(direction);
    return QStringLiteral("v=0\n"
                          "o=far 4242 %2 IN IP4 [media_ip]\n"
                          "s=-\n"
                          "c=IN IP4 [media_ip]\n"
                          "t=0 0\n"
                          "m=audio [media_port] RTP/AVP 8 0 101\n"
                          "a=rtpmap:8 PCMA/8000\n"
                          "a=rtpmap:0 PCMU/8000\n"
                          "a=rtpmap:101 telephone-event/8000\n"
                          "a=fmtp:101 0-15\n"
                          "a=%1\n")
        .arg(direction)
        .arg(version);
}

// A request of SIPp's inside the call (after "rrs" on the INVITE's 200):
// `method` with CSeq `cseq`, and an SDP when `direction` is given.
inline QString sippRequest(const QString &method, int cseq, const QString &direction = {}, int version = 0,
                           const QString &sdp = {}, bool video = false)
{
    const QString body = !sdp.isEmpty() ? sdp : direction.isEmpty() ? QString() : sippSdp(direction, version, video);
    return QStringLiteral("  <send retrans=\"500\">\n    <![CDATA[\n\n"
                          "      %1 [next_url] SIP/2.0\n"
                          "      Via: SIP/2.0/[transport] [local_ip]:[local_port];branch=[branch]\n"
                          "      From: <sip:[caller]@[domain]>;tag=[pid]far[call_number]\n"
                          "      To: <sip:[service]@[domain]>[peer_tag_param]\n"
                          "      [routes]\n"
                          "      Call-ID: [call_id]\n"
                          "      CSeq: %2 %1\n"
                          "      Contact: <sip:[caller]@[local_ip]:[local_port]>\n"
                          "      Max-Forwards: 70\n"
                          "%3"
                          "      Content-Length: [len]\n\n%4\n    ]]>\n  </send>\n")
        .arg(method)
        .arg(cseq)
        .arg(body.isEmpty() ? QString() : QStringLiteral("      Content-Type: application/sdp\n"), body);
}

// The text of scenario `name` (a file of tests/integration/line/sipp), its
// markers written out:
//   @INVITE with offer@ / @INVITE without offer@  the authenticated INVITE
//   @ANSWERED n@           the 200 of the INVITE (taking its route) and its ACK, CSeq n
//   @ACK n@ / @ACK n with answer@   the ACK of a 2xx, bare or with a G.711 A-law answer
//   @REQUEST M n@ / @REQUEST M n DIRECTION VERSION@   a request inside the call
//   @REQUEST M n DIRECTION VERSION video@            the same, its offer with video too
//   @SDP DIRECTION VERSION@          an SDP body
inline QString sippScenario(const QString &name)
{
    const QDir dir(qEnvironmentVariable("TELLWICK_SOURCE_DIR") + QStringLiteral("/tests/integration/line/sipp"));
    QFile file(dir.filePath(name));
    QFile invite(dir.filePath(QStringLiteral("invite.part")));
    if (!file.open(QIODevice::ReadOnly) || !invite.open(QIODevice::ReadOnly))
        qFatal("cannot read the SIPp scenario %s", qPrintable(name));
    QString text = QString::fromUtf8(file.readAll());
    const QString inviteText = QString::fromUtf8(invite.readAll());

    QString withOffer = inviteText;
    withOffer.replace(QStringLiteral("@OFFER_TYPE@"), QStringLiteral("Content-Type: application/sdp\n      "))
        .replace(QStringLiteral("@OFFER@"), sippSdp(QStringLiteral("sendrecv"), 1));
    QString withoutOffer = inviteText;
    withoutOffer.replace(QStringLiteral("@OFFER_TYPE@"), QString()).replace(QStringLiteral("@OFFER@"), QString());
    text.replace(QStringLiteral("@INVITE with offer@"), withOffer);
    text.replace(QStringLiteral("@INVITE without offer@"), withoutOffer);

    const QString answer = QStringLiteral("v=0\n"
                                          "o=far 4242 1 IN IP4 [media_ip]\n"
                                          "s=-\n"
                                          "c=IN IP4 [media_ip]\n"
                                          "t=0 0\n"
                                          "m=audio [media_port] RTP/AVP 8\n"
                                          "a=rtpmap:8 PCMA/8000\n"
                                          "a=sendrecv\n");
    static const QRegularExpression marker(QStringLiteral(
        R"(@(ANSWERED|ACK|REQUEST|SDP) ?([A-Z]*) ?(\d*)(?: (with answer|[a-z]+ \d+))?( video)?@)"));
    for (QRegularExpressionMatch m = marker.match(text); m.hasMatch(); m = marker.match(text)) {
        const QString kind = m.captured(1);
        QString out;
        if (kind == u"ANSWERED") {
            out = QStringLiteral("  <recv response=\"200\" rrs=\"true\"/>\n")
                  + sippRequest(QStringLiteral("ACK"), m.captured(3).toInt());
        } else if (kind == u"ACK") {
            out = sippRequest(QStringLiteral("ACK"), m.captured(3).toInt(), {}, 0,
                              m.captured(4) == u"with answer" ? answer : QString());
        } else if (kind == u"REQUEST") {
            const QStringList sdp = m.captured(4).split(u' ', Qt::SkipEmptyParts);
            out = sippRequest(m.captured(2), m.captured(3).toInt(), sdp.value(0), sdp.value(1).toInt(), {},
                              !m.captured(5).isEmpty());
        } else {
            // "@SDP recvonly 2@": the direction sits in the second group.
            const QStringList sdp = m.captured(4).split(u' ', Qt::SkipEmptyParts);
            out = sippSdp(sdp.value(0), sdp.value(1).toInt());
        }
        // An ACK is never retransmitted by its sender.
        if (kind == u"ACK" || kind == u"ANSWERED")
            out.replace(QStringLiteral("<send retrans=\"500\">"), QStringLiteral("<send>"));
        text.replace(m.capturedStart(), m.capturedLength(), out);
    }
    return text;
}

// One run of sipp calling `service` on the rig from line 1004.
class Sipp
{
public:
    ~Sipp()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    // Calls come from `identity` (the user part of From, as written in the
    // URI) through the rig's trunk, which passes an outside caller's
    // identity on, instead of from line 1004.
    void callFromOutside(const QString &identity)
    {
        m_caller = identity;
        m_authUser = QStringLiteral("9000");
    }

    // Starts scenario `name`; `extra` adds sipp options (a call rate...).
    // An empty text on success, else what went wrong.
    QString start(const QString &name, const QStringList &extra = {}, const QString &service = QStringLiteral("1001"))
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sipp"));
        if (program.isEmpty())
            return QStringLiteral("sipp is not installed (scripts/setup installs sip-tester)");
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return QStringLiteral("cannot write the scenario");
        file.write(sippScenario(name).toUtf8());
        file.close();
        QTcpServer probe; // a free port for its media
        probe.listen(QHostAddress::LocalHost, 0);
        const QString mediaPort = QString::number(probe.serverPort() & ~1);
        probe.close();
        m_process.setWorkingDirectory(m_dir.path());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(program, QStringList{rig("TELLWICK_RIG_UDP"),
                                             QStringLiteral("-sf"), file.fileName(),
                                             QStringLiteral("-s"), service,
                                             QStringLiteral("-key"), QStringLiteral("domain"), rig("TELLWICK_RIG_DOMAIN"),
                                             QStringLiteral("-key"), QStringLiteral("caller"), m_caller,
                                             QStringLiteral("-au"), m_authUser,
                                             QStringLiteral("-ap"), passwordOf(m_authUser),
                                             QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("-mi"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("-mp"), mediaPort,
                                             QStringLiteral("-nostdin"),
                                             QStringLiteral("-trace_err"),
                                             QStringLiteral("-timeout"), QStringLiteral("60s"),
                                             QStringLiteral("-timeout_error")}
                                     + (extra.isEmpty() ? QStringList{QStringLiteral("-m"), QStringLiteral("1")} : extra));
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("sipp did not start");
        return {};
    }

    // Waits for sipp to end; true when every call went as the scenario says.
    bool passed(int ms = 60000)
    {
        if (!QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, ms))
            return false;
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    // What went wrong, for a failure's message: its exit, its error log.
    QString story()
    {
        m_output += m_process.readAll();
        QString out = QStringLiteral("sipp exit %1\n").arg(m_process.exitCode());
        for (const QString &log : QDir(m_dir.path()).entryList({QStringLiteral("*errors.log")})) {
            QFile f(m_dir.filePath(log));
            if (f.open(QIODevice::ReadOnly))
                out += QString::fromUtf8(f.readAll().right(6000));
        }
        return out + QString::fromUtf8(m_output.right(3000));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QByteArray m_output;
    QString m_caller = QStringLiteral("1004");
    QString m_authUser = QStringLiteral("1004");
};

} // namespace tellwick::testing
