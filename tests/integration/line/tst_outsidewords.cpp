// A caller's identity is the caller's to choose. A call comes in through the
// rig's trunk from a caller whose name is markup that fetches an image from
// a server of the test's own on loopback; the main screen shows Recents. The
// name must show as the caller's words and the server must see nothing.

#include "rigscreen.h"
#include "sipp.h"

#include "recents/callhistory.h"
#include "shell/navigation.h"

#include <QTcpServer>

using namespace tellwick;
using namespace tellwick::testing;


class TestOutsideWords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void callerMarkupStaysWords()
    {
        QTcpServer bait;
        QVERIFY(bait.listen(QHostAddress::LocalHost, 0));
        int connections = 0;
        connect(&bait, &QTcpServer::newConnection, this, [&] {
            ++connections;
            delete bait.nextPendingConnection();
        });
        const QString words = QStringLiteral("<img src=http://127.0.0.1:%1/t.png>").arg(bait.serverPort());
        const QString identity = QStringLiteral("%3Cimg%20src=http%3A//127.0.0.1%3A%1/t.png%3E").arg(bait.serverPort());

        RigScreen screen(QStringLiteral("1001"));
        QVERIFY(screen.registered());
        screen.show(420, 760);
        screen.state->navigation()->selectTab(Navigation::Recents);

        Sipp sipp;
        sipp.callFromOutside(identity);
        QVERIFY(sipp.start(QStringLiteral("cancel_ringing.xml")).isEmpty());
        QVERIFY2(sipp.passed(), qPrintable(sipp.story()));
        QTRY_COMPARE_WITH_TIMEOUT(screen.state->history()->history().size(), qsizetype(1), 10'000);
        QCOMPARE(screen.state->history()->history().first().number, words);

        // The tile shows the caller's words, every character of them.
        QQuickItem *title = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((title = screen.item(QStringLiteral("historyTitle"))), 5000);
        QCOMPARE(title->property("text").toString(), words);
        // (Taken as markup, it would be an empty picture a few pixels wide.)
        QVERIFY2(title->property("contentWidth").toReal() > 100,
                 qPrintable(QString::number(title->property("contentWidth").toReal())));
        // Nothing was fetched for it, however long the screen shows.
        QTest::qWait(1500);
        QCOMPARE(connections, 0);
    }
};

QTEST_MAIN(TestOutsideWords)
#include "tst_outsidewords.moc"
