// Which SIP WebSocket addresses the transport opens: wss:// anywhere, plain
// ws:// only to this computer (digest answers and the media keys'
// fingerprints would otherwise cross the network in the clear).

#include "sip/websockettransport.h"

#include <QtTest>

using namespace tellwick;

class TestTransportUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opens_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("insecure");
        QTest::newRow("wss to a name") << "wss://voice.example.com/sipws" << true << false;
        QTest::newRow("wss to an address") << "wss://192.0.2.7:8443/sipws" << true << false;
        QTest::newRow("ws to 127.0.0.1") << "ws://127.0.0.1:5066/" << true << false;
        QTest::newRow("ws to 127.3.4.5") << "ws://127.3.4.5:5066/" << true << false;
        QTest::newRow("ws to ::1") << "ws://[::1]:5066/" << true << false;
        // Scheme and host letter case do not matter: the upper-case WS and LocalHost row still
        // opens.
        QTest::newRow("ws to localhost") << "WS://LocalHost:5066/" << true << false;
        QTest::newRow("ws to a name") << "ws://voice.example.com/sipws" << false << true;
        QTest::newRow("ws to a private address") << "ws://192.168.1.10/sipws" << false << true;
        // Only the whole host "localhost" counts as this computer; a longer name that starts with
        // it does not, and neither does 0.0.0.0.
        QTest::newRow("ws to a name under localhost") << "ws://localhost.example.com/sipws" << false << true;
        QTest::newRow("ws to 0.0.0.0") << "ws://0.0.0.0/sipws" << false << true;
        QTest::newRow("https") << "https://voice.example.com/sipws" << false << false;
    }

    void opens()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QFETCH(bool, insecure);
        const QString problem = WebSocketTransport::urlProblem(QUrl(url));
        QCOMPARE(problem.isEmpty(), opens);
        QCOMPARE(WebSocketTransport::isInsecure(QUrl(url)), insecure);
        if (insecure)
            QVERIFY2(problem.contains(QStringLiteral("wss://")), qPrintable(problem));
    }
};

QTEST_GUILESS_MAIN(TestTransportUrl)
#include "tst_transporturl.moc"
