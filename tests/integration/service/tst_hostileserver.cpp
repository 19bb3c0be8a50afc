// The line against a SIP WebSocket server of the test's own that misbehaves
// on purpose (TLS on loopback, the handshake and frames written by hand): an
// oversized frame, an oversized message in fragments, garbage, and 10,000
// INVITEs in a burst. The agent stays up, its memory stays bounded, and it
// still answers OPTIONS with 200 afterwards.

#include "refservicerig.h"

#include "core/scheduler.h"
#include "media/signallingonlymedia.h"
#include "sip/sipparser.h"
#include "sip/sipuseragent.h"

#include <QCryptographicHash>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QtTest>

#include <memory>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// Resident memory of this process in KiB.
qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line reads like "VmRSS:    12345 kB": dropping the six-character label and trimming leaves
    // "12345 kB", whose first space-separated word is the count in KiB. Without the file or the
    // line the result is 0, so the growth checks then compare zeros.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Builds an unmasked server-to-client frame header. A length below 126 fits in the second byte; up
// to 65,535 it is 126 plus two big-endian bytes; above that it is 127 plus eight big-endian bytes.
// For example, 300 MiB (314,572,800) takes the eight-byte form.
QByteArray frameHeader(quint8 opcode, bool fin, quint64 length)
{
    QByteArray h;
    // The high bit is FIN and the low four bits are the opcode, so a complete text frame starts
    // with 0x81 and a fragment that is not the last starts with its bare opcode.
    h.append(char((fin ? 0x80 : 0) | opcode));
    if (length < 126) {
        h.append(char(length));
    } else if (length <= 0xffff) {
        h.append(char(126));
        // For example, a length of 1000 gives 0x7e, 0x03, 0xe8.
        h.append(char(length >> 8)).append(char(length & 0xff));
    } else {
        h.append(char(127));
        for (int i = 7; i >= 0; --i)
            h.append(char((length >> (8 * i)) & 0xff));
    }
    return h;
}

// One WSS server, one connection at a time.
class HostileServer : public QTcpServer
{
public:
    explicit HostileServer(const TestCa &ca) : m_ca(ca) {}

    // The current connection. It is replaced by each new one and reset to null on disconnect, so
    // callers check it before use.
    QSslSocket *socket = nullptr;
    bool open = false;           // the WebSocket handshake is done
    // Counts every accepted connection, reconnects included.
    int connections = 0;
    std::optional<quint16> clientClose; // the close code the client sent
    QList<QByteArray> received;  // SIP messages from the client

    void sendFrame(quint8 opcode, const QByteArray &payload, bool fin = true)
    {
        // Writes at once without waiting for the bytes to leave. The caller must make sure socket
        // is not null.
        socket->write(frameHeader(opcode, fin, quint64(payload.size())) + payload);
    }
    void sendSip(const QByteArray &message) { sendFrame(0x1, message); }

    // Writes `total` bytes in pieces as the socket drains, announced as one
    // frame (`fragments` false) or sent as 64 KiB fragments of one message,
    // until the client goes or all is sent; the highest resident memory
    // seen meanwhile.
    qint64 flood(quint64 total, bool fragments)
    {
        // Queues at most about four 64 KiB chunks in this process at a time, so the server's own
        // buffer stays small next to the client's growth. The loop also ends when the socket
        // changes, because the old pointer s is compared with socket. In fragment mode every
        // fragment has FIN clear, so the message never completes.
        const QByteArray chunk(64 * 1024, 'A');
        quint64 sent = 0;
        qint64 peak = residentKiB();
        QSslSocket *s = socket;
        // In frame mode a single header announces the whole total before any payload, so the
        // client knows the size from the first bytes.
        if (!fragments)
            s->write(frameHeader(0x1, true, total));
        while (sent < total && s == socket && s->state() == QAbstractSocket::ConnectedState) {
            if (s->bytesToWrite() < 4 * chunk.size()) {
                if (fragments)
                    s->write(frameHeader(sent == 0 ? 0x1 : 0x0, false, quint64(chunk.size())) + chunk);
                else
                    s->write(chunk);
                sent += quint64(chunk.size());
            }
            // Lets the socket drain and the client's close frame arrive. Memory is sampled after
            // each turn of the loop.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            peak = std::max(peak, residentKiB());
        }
        return peak;
    }

protected:
    // Serves one connection at a time: any earlier one is aborted, and the handshake state and
    // buffered input are reset. The disconnected handler clears socket only while it still points
    // to its own socket, so a late signal from an old connection cannot drop the new one. The
    // server certificate and EC key come from the test CA's files.
    void incomingConnection(qintptr handle) override
    {
        auto *s = new QSslSocket(this);
        if (!s->setSocketDescriptor(handle)) {
            delete s;
            return;
        }
        if (socket)
            socket->abort();
        socket = s;
        open = false;
        ++connections;
        m_in.clear();
        s->setLocalCertificate(QSslCertificate::fromPath(m_ca.certFile()).value(0));
        QFile key(m_ca.keyFile());
        key.open(QIODevice::ReadOnly);
        s->setPrivateKey(QSslKey(key.readAll(), QSsl::Ec));
        connect(s, &QSslSocket::readyRead, this, [this, s] { onRead(s); });
        connect(s, &QSslSocket::disconnected, this, [this, s] {
            if (socket == s)
                socket = nullptr;
            s->deleteLater();
        });
        // Starts the TLS handshake. From here on, readyRead delivers decrypted bytes to onRead.
        s->startServerEncryption();
    }

private:
    // Handles the HTTP upgrade once, then parses client frames from the same buffer. A frame that
    // is still incomplete stays in m_in until the next read.
    void onRead(QSslSocket *s)
    {
        if (s != socket)
            return;
        m_in += s->readAll();
        if (!open) {
            // Waits until the header block and its blank line have fully arrived.
            const qsizetype end = m_in.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QByteArray key;
            for (const QByteArray &line : m_in.left(end).split('\n'))
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(18).trimmed();
            // Only the header is removed, so any frames that came in the same read are parsed
            // below in this same call.
            m_in.remove(0, end + 4);
            const QByteArray accept =
                QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
            s->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Accept: " + accept + "\r\nSec-WebSocket-Protocol: sip\r\n\r\n");
            open = true;
        }
        // Client frames: masked, small, unfragmented.
        while (m_in.size() >= 2) {
            // The code always reads four mask bytes after the length. For example, a masked 5-byte
            // text frame is 0x81 0x85, then the mask, then the payload: at = 2, and it needs 2 + 4
            // + 5 = 11 bytes.
            const quint8 opcode = quint8(m_in[0]) & 0x0f;
            quint64 length = quint8(m_in[1]) & 0x7f;
            qsizetype at = 2;
            if (length == 126) {
                if (m_in.size() < 4)
                    return;
                length = (quint64(quint8(m_in[2])) << 8) | quint8(m_in[3]);
                at = 4;
            } else if (length == 127) {
                if (m_in.size() < 10)
                    return;
                length = 0;
                for (int i = 0; i < 8; ++i)
                    length = (length << 8) | quint8(m_in[2 + i]);
                at = 10;
            }
            if (quint64(m_in.size()) < at + 4 + length)
                return;
            const QByteArray mask = m_in.mid(at, 4);
            QByteArray payload = m_in.mid(at + 4, qsizetype(length));
            for (qsizetype i = 0; i < payload.size(); ++i)
                payload[i] = char(payload[i] ^ mask[i % 4]);
            m_in.remove(0, at + 4 + qsizetype(length));
            // A close frame carries its code as two big-endian bytes, so 0x03 0xF1 gives 1009.
            // Text and binary payloads are kept, a ping is answered with a pong carrying the same
            // payload, and other opcodes are dropped.
            if (opcode == 0x8 && payload.size() >= 2)
                clientClose = quint16((quint8(payload[0]) << 8) | quint8(payload[1]));
            else if (opcode == 0x1 || opcode == 0x2)
                received << payload;
            else if (opcode == 0x9)
                sendFrame(0xA, payload);
        }
    }

    const TestCa &m_ca;
    QByteArray m_in;
};

// n sets the branch, the From tag and the Call-ID. With n = 2 the Call-ID is "hostile-2", which
// answersOptions then looks for. Content-Length is computed from the SDP actually appended.
QByteArray request(const QByteArray &method, int n)
{
    const QByteArray id = QByteArray::number(n);
    QByteArray m = method + " sip:1001@127.0.0.1;transport=ws SIP/2.0\r\n"
                   "Via: SIP/2.0/WSS 127.0.0.1:5061;branch=z9hG4bK-h" + id + "\r\n"
                   "Max-Forwards: 70\r\n"
                   "From: <sip:attacker@127.0.0.1>;tag=t" + id + "\r\n"
                   "To: <sip:1001@127.0.0.1>\r\n"
                   "Call-ID: hostile-" + id + "\r\n"
                   "CSeq: 1 " + method + "\r\n"
                   "Contact: <sip:attacker@127.0.0.1;transport=ws>\r\n";
    if (method == "INVITE") {
        const QByteArray sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\nm=audio 9 RTP/AVP 0\r\n";
        m += "Content-Type: application/sdp\r\nContent-Length: " + QByteArray::number(sdp.size()) + "\r\n\r\n" + sdp;
    } else {
        m += "Content-Length: 0\r\n\r\n";
    }
    return m;
}

} // namespace

class TestHostileServer : public QObject
{
    Q_OBJECT

private:
    // One CA serves every row and is made in initTestCase.
    TestCa m_ca;

    // The agent answers an OPTIONS on the server's current connection.
    bool answersOptions(HostileServer &server, int n)
    {
        // socket and open are reset for each connection, so this wait also covers a reconnect
        // after an attack.
        if (!QTest::qWaitFor([&] { return server.socket && server.open; }, 15'000))
            return false;
        // Clears earlier traffic so the scan below sees only messages that arrived after this
        // request.
        server.received.clear();
        server.sendSip(request("OPTIONS", n));
        return QTest::qWaitFor(
            [&] {
                for (const QByteArray &m : std::as_const(server.received)) {
                    const auto parsed = sip::SipParser::parse(std::string_view(m.constData(), size_t(m.size())));
                    if (parsed.ok() && parsed.message().isResponse() && parsed.message().statusCode() == 200
                        && parsed.message().callId() == "hostile-" + std::to_string(n))
                        return true;
                }
                return false;
            },
            10'000);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void staysUpAndBounded_data()
    {
        QTest::addColumn<QString>("attack");
        QTest::newRow("a 300 MB frame") << "frame";
        QTest::newRow("a 300 MB message in fragments") << "fragments";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("10,000 INVITEs in a burst") << "invites";
    }

    void staysUpAndBounded()
    {
        QFETCH(QString, attack);
        HostileServer server(m_ca);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        Scheduler clock;
        SignallingOnlyMedia media;
        SipUserAgent ua(clock, media);
        // The agent gets the test CA as an extra trust anchor, so it accepts the server's
        // certificate.
        ua.setExtraCaCertificates(QSslCertificate::fromPath(m_ca.caFile()));
        SipSettings settings;
        settings.webSocketUrl = QStringLiteral("wss://127.0.0.1:%1/sipws").arg(server.serverPort());
        settings.sipUri = QStringLiteral("sip:1001@127.0.0.1");
        settings.authUser = QStringLiteral("1001");
        settings.password = QStringLiteral("pw");
        // start returns a string, and an empty one counts as success here.
        QCOMPARE(ua.start(settings), QString());
        QVERIFY(answersOptions(server, 1));
        // The baseline is taken after a full OPTIONS round, once the connection is set up.
        const qint64 before = residentKiB();
        qint64 peak = before;

        if (attack == u"frame" || attack == u"fragments") {
            // 300 × 1024 × 1024 = 314,572,800 bytes.
            peak = server.flood(300ull * 1024 * 1024, attack == u"fragments");
            // Cut off as soon as the size was known, with "too much data".
            QTRY_COMPARE_WITH_TIMEOUT(server.clientClose.value_or(0), quint16(1009), 10'000);
        } else if (attack == u"garbage") {
            // Fills the buffer with bytes from a fixed formula, so every run sends the same junk:
            // i = 0 gives 13, and i = 1 gives 7932 & 0xff = 252.
            QByteArray junk(20000, '\0');
            for (qsizetype i = 0; i < junk.size(); ++i)
                junk[i] = char((i * 7919 + 13) & 0xff);
            server.sendFrame(0x2, junk);
            // Sends a status line followed by stray bytes, then 200,000 bytes of 'x', then an
            // INVITE with an empty Via and a Content-Length far beyond its body.
            server.sendSip("SIP/2.0 200 OK\r\n\r\n\x01\x02");
            server.sendSip(QByteArray(200000, 'x'));
            server.sendSip("INVITE sip:1001@127.0.0.1 SIP/2.0\r\nVia: ;;;\r\nContent-Length: 99999999\r\n\r\n");
        } else {
            // All 10,000 frames are concatenated and written in one call, so they arrive back to
            // back.
            QByteArray burst;
            for (int i = 0; i < 10000; ++i) {
                const QByteArray m = request("INVITE", 100 + i);
                burst += frameHeader(0x1, true, quint64(m.size())) + m;
            }
            server.socket->write(burst);
            // The result is not checked: the row fails only on memory growth or on the later
            // OPTIONS check.
            QTest::qWaitFor([&] { return server.received.size() >= 10000; }, 60'000);
        }
        QTest::qWait(200);
        peak = std::max(peak, residentKiB());
        qInfo("resident memory: %lld KiB before, %lld KiB at most during, %lld KiB after", before, peak, residentKiB());
        // The limit is 64 × 1024 = 65,536 KiB (64 MiB) above the baseline, measured against the
        // highest value sampled.
        QVERIFY2(peak - before < 64 * 1024, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
        // A fresh Call-ID ("hostile-2") shows that the agent still answers after the attack.
        QVERIFY(answersOptions(server, 2));
        ua.stop();
    }
};

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
