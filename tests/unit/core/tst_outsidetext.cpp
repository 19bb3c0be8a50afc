// Text from callers and servers as it may be logged, shown and stored.

#include "core/outsidetext.h"

#include <QtTest>

using tellwick::outsideText;

class TestOutsideText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void neutralised_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << QStringLiteral("Reception 1002") << 256 << QStringLiteral("Reception 1002");
        QTest::newRow("letters of any script") << QString::fromUtf8("Zoë 東京 Ελένη") << 256 << QString::fromUtf8("Zoë 東京 Ελένη");
        QTest::newRow("line breaks and tab") << QStringLiteral("a\r\nb\tc\nd") << 256 << QStringLiteral("abcd");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[2Jcleared") << 256 << QStringLiteral("[2Jcleared");
        QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b")) << 256 << QStringLiteral("ab");
        QTest::newRow("DEL and C1") << QStringLiteral("a\x7f" "b") + QChar(0x85) + QChar(0x9b) + QStringLiteral("c") << 256
                                    << QStringLiteral("abc");
        QTest::newRow("bidirectional overrides and isolates")
            << QChar(0x202e) + QStringLiteral("txt.exe") + QChar(0x202c) + QChar(0x2067) + QStringLiteral("x") + QChar(0x2069)
            << 256 << QStringLiteral("txt.exex");
        QTest::newRow("line and paragraph separators") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029)
                                                       << 256 << QStringLiteral("ab");
        QTest::newRow("cut to the limit") << QString(300, u'x') << 256 << QString(256, u'x');
        QTest::newRow("cut after removing") << QString(10, u'\n') + QString(300, u'y') << 256 << QString(256, u'y');
        // An emoji is two UTF-16 units: it is not cut in half.
        QTest::newRow("no half of a pair") << QString(3, u'z') + QString::fromUtf8("😀") << 4 << QString(3, u'z');
        QTest::newRow("whole pair at the end") << QString(2, u'z') + QString::fromUtf8("😀") << 4
                                               << QString(2, u'z') + QString::fromUtf8("😀");
    }

    void neutralised()
    {
        QFETCH(QString, in);
        QFETCH(int, max);
        QFETCH(QString, out);
        QCOMPARE(outsideText(in, max), out);
    }
};

QTEST_GUILESS_MAIN(TestOutsideText)
#include "tst_outsidetext.moc"
