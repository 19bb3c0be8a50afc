#include "service/setupcodes.h"

#include <QtTest>

using namespace tellwick;

namespace {
const QString host = QStringLiteral("setup.test:8443");
const QString setupAt = QStringLiteral("https://setup.test:8443/p/");
} // namespace

class TestSetupCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty expected code means the text is no pairing code.
    void pairingCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");

        QTest::newRow("as issued") << "ABCD2345" << "ABCD2345";
        QTest::newRow("lower case with a dash") << "abcd-efgh" << "ABCDEFGH";
        QTest::newRow("blanks inside and around") << " abcd efgh\n" << "ABCDEFGH";
        QTest::newRow("any separators") << "AB.CD/EF_GH" << "ABCDEFGH";
        QTest::newRow("the digit 1") << "ABCD1234" << "";
        QTest::newRow("the digit 0") << "ABCD0234" << "";
        QTest::newRow("the letter I") << "ABCDEFGI" << "";
        QTest::newRow("the letter L") << "abcdefgl" << "";
        QTest::newRow("the letter O") << "ABCDEFGO" << "";
        QTest::newRow("seven") << "ABCDEFG" << "";
        QTest::newRow("nine") << "ABCDEFGHJ" << "";
        QTest::newRow("a letter outside A to Z is dropped, not counted") << "\u00C4BCDEFGHJ" << "BCDEFGHJ";
        QTest::newRow("a full-width digit is no digit") << "ABCDEFG\uFF12" << "";
        QTest::newRow("a setup link") << "https://voice.example.com/p/abcd2345" << "";
        QTest::newRow("empty") << "" << "";
    }

    void pairingCode()
    {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const auto got = asPairingCode(text);
        QCOMPARE(got.value_or(QString()), code);
        QCOMPARE(got.has_value(), !code.isEmpty());
    }

    // An empty expected address means none.
    void provisionUri_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");

        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks") << " \t\n" << "";

        // Links
        QTest::newRow("p beside other parameters, any host")
            << "https://elsewhere.example/welcome?utm=qr&p=Tok_en-1&lang=en" << setupAt + "Tok_en-1";
        QTest::newRow("p is trimmed") << "https://elsewhere.example/?p=%20abc%20" << setupAt + "abc";
        QTest::newRow("p followed by a fragment") << "https://elsewhere.example/?p=abc#top" << setupAt + "abc";
        QTest::newRow("blanks around the link") << "  https://elsewhere.example/?p=abc\n" << setupAt + "abc";
        QTest::newRow("token in the path is fetched unchanged")
            << "https://other.example/p/abc123" << "https://other.example/p/abc123";
        QTest::newRow("empty p: unchanged") << "https://other.example/x?p=&q=1" << "https://other.example/x?p=&q=1";
        QTest::newRow("blank p: unchanged") << "https://other.example/x?p=%20" << "https://other.example/x?p=%20";
        QTest::newRow("http refused") << "http://voice.example.com/p/abc" << "";
        QTest::newRow("http with p refused") << "http://voice.example.com/?p=abc" << "";
        QTest::newRow("not parseable") << "https://exa mple.com/?p=abc" << "";
        QTest::newRow("scheme in upper case is a bare token") << "HTTPS://h/p/abc" << setupAt + "HTTPShpabc";

        // The value of p stays one name under "/p/"
        QTest::newRow("p cannot climb out of /p/")
            << "https://elsewhere.example/?p=../line/devices" << setupAt + "..%2Fline%2Fdevices";
        QTest::newRow("p cannot add a query or a fragment")
            << "https://elsewhere.example/?p=a%3Fb%23c" << setupAt + "a%3Fb%23c";
        QTest::newRow("p of two dots") << "https://elsewhere.example/?p=.." << "";
        QTest::newRow("p of one dot") << "https://elsewhere.example/?p=." << "";

        // Bare tokens
        QTest::newRow("bare token") << "abc_DEF-123" << setupAt + "abc_DEF-123";
        QTest::newRow("eight characters with the digit 1") << "ABCD1234" << setupAt + "ABCD1234";
        QTest::newRow("a dash is kept") << "abcd-efgh" << setupAt + "abcd-efgh";
        QTest::newRow("host without scheme runs together")
            << "voice.example.com/p/abc123" << setupAt + "voiceexamplecompabc123";
        QTest::newRow("ends in p and a fragment") << "voice.example.com/?p=abc123#top" << setupAt + "abc123";
        QTest::newRow("the last p= counts") << "?p=first&p=second" << setupAt + "second";
        QTest::newRow("cut at &") << "?p=abc&lang=en" << setupAt + "abc";
        QTest::newRow("cut at a blank") << "abc def" << setupAt + "abc";
        QTest::newRow("cut at a tab") << "abc\tdef" << setupAt + "abc";
        QTest::newRow("no cut at the first character") << "p=&abc" << setupAt + "abc";
        QTest::newRow("letters outside A to Z are dropped") << "\u00E4bc" << setupAt + "bc";
        QTest::newRow("nothing after p=") << "p=" << "";
        QTest::newRow("no token characters") << "!!! ..." << "";
    }

    void provisionUri()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        const auto got = tellwick::provisionUri(text, host);
        QCOMPARE(got.has_value(), !address.isEmpty());
        if (got) {
            QVERIFY(got->isValid());
            QCOMPARE(got->toString(QUrl::FullyEncoded), address);
        }
    }

    // An empty expected token means none.
    void tokenFrom_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("token");

        QTest::newRow("p only") << "tellwick:?p=abc" << "abc";
        QTest::newRow("p is trimmed") << "tellwick://setup?p=%20abc%20" << "abc";
        QTest::newRow("p beside others") << "tellwick://setup?x=1&p=abc&y=2" << "abc";
        QTest::newRow("p followed by a fragment") << "tellwick://setup?p=abc#top" << "abc";
        QTest::newRow("p is decoded") << "tellwick:?p=a%26b" << "a&b";
        QTest::newRow("a pairing code as typed") << "tellwick:?p=abcd-efgh" << "abcd-efgh";
        QTest::newRow("any scheme") << "https://voice.example.com/x?p=abc" << "abc";
        QTest::newRow("token in the path") << "tellwick://setup/p/abc" << "";
        QTest::newRow("token in the path of a setup link") << "https://voice.example.com/p/abc" << "";
        QTest::newRow("token in the fragment") << "tellwick://setup#p=abc" << "";
        QTest::newRow("empty p") << "tellwick:?p=" << "";
        QTest::newRow("blank p") << "tellwick:?p=%20%20" << "";
        QTest::newRow("another parameter") << "tellwick:?q=abc" << "";
        QTest::newRow("P in upper case") << "tellwick:?P=abc" << "";
        QTest::newRow("no link") << "" << "";
    }

    void tokenFrom()
    {
        QFETCH(QString, link);
        QFETCH(QString, token);
        const auto got = tellwick::tokenFrom(QUrl(link));
        QCOMPARE(got.value_or(QString()), token);
        QCOMPARE(got.has_value(), !token.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSetupCodes)
#include "tst_setupcodes.moc"
