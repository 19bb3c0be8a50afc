/*
 * Checks isPushEdge and forceDirect against one table of addresses, each row giving the address,
 * whether it counts as a push edge, and what forceDirect returns. Only a path ending exactly in
 * sipws-pn, with at most one trailing slash, is rewritten to end in sipws. A query, other letter
 * case, surrounding blanks or a trailing line break still count as an edge, but the text comes
 * back unchanged.
 */
#include "records/serverurl.h"

#include <QtTest>

using namespace tellwick;

class TestServerUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushEdge_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pushEdge");
        QTest::addColumn<QString>("direct");

        QTest::newRow("direct") << "wss://h/sipws" << false << "wss://h/sipws";
        QTest::newRow("push edge") << "wss://h/sipws-pn" << true << "wss://h/sipws";
        QTest::newRow("push edge, slash") << "wss://h/sipws-pn/" << true << "wss://h/sipws";
        QTest::newRow("push edge with a query stays") << "wss://h/sipws-pn?x=1" << true << "wss://h/sipws-pn?x=1";
        QTest::newRow("upper case is an edge but not rewritten") << "WSS://H/SIPWS-PN" << true << "WSS://H/SIPWS-PN";
        QTest::newRow("blanks around are an edge but not rewritten") << " wss://h/sipws-pn " << true << " wss://h/sipws-pn ";
        QTest::newRow("a line break at the end is not the end") << "wss://h/sipws-pn\n" << true << "wss://h/sipws-pn\n";
        // The host also reads sipws-pn, yet only the last path segment is replaced.
        QTest::newRow("only the tail changes") << "wss://sipws-pn/sipws-pn" << true << "wss://sipws-pn/sipws";
        QTest::newRow("other path") << "wss://h/sipws-pnx" << false << "wss://h/sipws-pnx";
        QTest::newRow("empty") << "" << false << "";
    }

    void pushEdge()
    {
        QFETCH(QString, url);
        QFETCH(bool, pushEdge);
        QFETCH(QString, direct);
        QCOMPARE(isPushEdge(url), pushEdge);
        QCOMPARE(forceDirect(url), direct);
    }
};

QTEST_GUILESS_MAIN(TestServerUrl)
#include "tst_serverurl.moc"
