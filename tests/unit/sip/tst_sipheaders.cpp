// Addresses (with and without angle brackets), Via values and the list and parameter
// helpers under them (RFC 3261 sections 20.10, 20.42 and 25.1).

#include "sip/nameaddr.h"
#include "sip/sipvia.h"

#include <QtTest>

using namespace tellwick::sip;

class TestSipHeaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameAddr_data();
    void nameAddr();
    void malformedNameAddr_data();
    void malformedNameAddr();
    void via_data();
    void via();
    void malformedVia_data();
    void malformedVia();
    void splitList_data();
    void splitList();
    void quoting();
};

void TestSipHeaders::nameAddr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("tag"); // "-" when absent
    QTest::addColumn<QString>("canonical");

    QTest::newRow("bare URI") << "sip:alice@example.com" << "" << "sip:alice@example.com" << "-" << "<sip:alice@example.com>";
    QTest::newRow("bare URI params belong to header") << "sip:alice@example.com;tag=1;lr" << "" << "sip:alice@example.com" << "1" << "<sip:alice@example.com>;tag=1;lr";
    QTest::newRow("angle params belong to URI") << "<sip:alice@example.com;lr>;tag=1" << "" << "sip:alice@example.com;lr" << "1" << "<sip:alice@example.com;lr>;tag=1";
    QTest::newRow("quoted display") << "\"Alice Smith\" <sip:alice@example.com>" << "Alice Smith" << "sip:alice@example.com" << "-" << "\"Alice Smith\" <sip:alice@example.com>";
    QTest::newRow("escaped quote") << "\"A \\\"B\\\" \\\\ C\"<sip:a@b.com>" << "A \"B\" \\ C" << "sip:a@b.com" << "-" << "\"A \\\"B\\\" \\\\ C\" <sip:a@b.com>";
    QTest::newRow("token display") << "Alice  Smith <sip:alice@example.com>" << "Alice  Smith" << "sip:alice@example.com" << "-" << "\"Alice  Smith\" <sip:alice@example.com>";
    QTest::newRow("empty quoted display") << "\"\" <sip:alice@example.com>" << "" << "sip:alice@example.com" << "-" << "\"\" <sip:alice@example.com>";
    QTest::newRow("spaces around params") << "<sip:a@b.com> ;  tag = x ; expires = 120" << "" << "sip:a@b.com" << "x" << "<sip:a@b.com>;tag=x;expires=120";
    QTest::newRow("quoted param value") << "<sip:a@b.com>;+sip.instance=\"<urn:uuid:1;x>\"" << "" << "sip:a@b.com" << "-" << "<sip:a@b.com>;+sip.instance=\"<urn:uuid:1;x>\"";
    QTest::newRow("tel") << "<tel:+15551234>;tag=9" << "" << "tel:+15551234" << "9" << "<tel:+15551234>;tag=9";
    QTest::newRow("other scheme kept opaque") << "<urn:service:sos>" << "" << "urn:service:sos" << "-" << "<urn:service:sos>";
    QTest::newRow("IPv6") << "\"Caller\" <sip:caller@[2001:db8::1]>" << "Caller" << "sip:caller@[2001:db8::1]" << "-" << "\"Caller\" <sip:caller@[2001:db8::1]>";
    QTest::newRow("URI headers inside angles") << "<sip:a@b.com?Route=%3Csip:c.com%3E>" << "" << "sip:a@b.com?Route=%3Csip:c.com%3E" << "-" << "<sip:a@b.com?Route=%3Csip:c.com%3E>";
}

void TestSipHeaders::nameAddr()
{
    QFETCH(QString, text);
    QFETCH(QString, display);
    QFETCH(QString, uri);
    QFETCH(QString, tag);
    QFETCH(QString, canonical);

    const auto na = NameAddr::parse(text.toStdString());
    QVERIFY(na);
    QCOMPARE(QString::fromStdString(na->displayName()), display);
    QCOMPARE(QString::fromStdString(na->uriText()), uri);
    QCOMPARE(na->tag() ? QString::fromStdString(*na->tag()) : QStringLiteral("-"), tag);
    QCOMPARE(QString::fromStdString(na->toString()), canonical);
    // The canonical form parses to the same value.
    const auto again = NameAddr::parse(na->toString());
    QVERIFY(again);
    QCOMPARE(again->toString(), na->toString());
}

void TestSipHeaders::malformedNameAddr_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("unterminated quote") << "\"Mr. J. User <sip:j.user@example.com>";
    QTest::newRow("unterminated angle") << "<sip:a@b.com";
    QTest::newRow("spaces in angles") << "< sip:a@b.com >";
    QTest::newRow("comma in token display") << "Bell, Alexander <sip:a@b.com>";
    QTest::newRow("quoted display without angles") << "\"Alice\" sip:a@b.com";
    QTest::newRow("bare URI with headers") << "sip:a@b.com?Route=%3Csip:c.com%3E";
    QTest::newRow("bare URI with comma") << "sip:a@b.com,sip:c@d.com";
    QTest::newRow("bad sip URI") << "<sip:a@b.com:99999>";
    QTest::newRow("no scheme") << "<alice>";
    QTest::newRow("empty params") << "<sip:a@b.com>;;;;";
    QTest::newRow("junk after angle") << "<sip:a@b.com> junk";
    QTest::newRow("param without name") << "<sip:a@b.com>;=x";
    QTest::newRow("unterminated quoted param") << "<sip:a@b.com>;p=\"x";
}

void TestSipHeaders::malformedNameAddr()
{
    QFETCH(QString, text);
    QVERIFY(!NameAddr::parse(text.toStdString()));
}

void TestSipHeaders::via_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("received");
    QTest::addColumn<int>("rport"); // -2: absent, -1: present without value
    QTest::addColumn<QString>("canonical");

    QTest::newRow("plain") << "SIP/2.0/WSS abc.invalid;branch=z9hG4bK1" << "WSS" << "abc.invalid" << -1 << "z9hG4bK1" << "" << -2 << "SIP/2.0/WSS abc.invalid;branch=z9hG4bK1";
    QTest::newRow("rport request") << "SIP/2.0/WSS abc.invalid;rport;branch=z9hG4bK1" << "WSS" << "abc.invalid" << -1 << "z9hG4bK1" << "" << -1 << "SIP/2.0/WSS abc.invalid;rport;branch=z9hG4bK1";
    QTest::newRow("Kamailio two spaces") << "SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bK2;rport=5060;received=192.0.2.1" << "WS" << "127.0.0.1" << 8080 << "z9hG4bK2" << "192.0.2.1" << 5060 << "SIP/2.0/WS 127.0.0.1:8080;branch=z9hG4bK2;rport=5060;received=192.0.2.1";
    QTest::newRow("LWS everywhere") << "SIP  /   2.0 / UDP  host.example.com  :  5060  ; branch = z9 ; hidden" << "UDP" << "host.example.com" << 5060 << "z9" << "" << -2 << "SIP/2.0/UDP host.example.com:5060;branch=z9;hidden";
    QTest::newRow("IPv6 and port") << "SIP/2.0/TCP [2001:db8::9:255]:6050;received=192.0.2.200" << "TCP" << "[2001:db8::9:255]" << 6050 << "" << "192.0.2.200" << -2 << "SIP/2.0/TCP [2001:db8::9:255]:6050;received=192.0.2.200";
    QTest::newRow("unknown transport") << "SIP/2.0/UNKNOWN t4.example.com" << "UNKNOWN" << "t4.example.com" << -1 << "" << "" << -2 << "SIP/2.0/UNKNOWN t4.example.com";
}

void TestSipHeaders::via()
{
    QFETCH(QString, text);
    QFETCH(QString, transport);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, branch);
    QFETCH(QString, received);
    QFETCH(int, rport);
    QFETCH(QString, canonical);

    const auto v = SipVia::parse(text.toStdString());
    QVERIFY(v);
    QCOMPARE(v->protocolName(), std::string("SIP"));
    QCOMPARE(v->protocolVersion(), std::string("2.0"));
    QCOMPARE(QString::fromStdString(v->transport()), transport);
    QCOMPARE(QString::fromStdString(v->host()), host);
    QCOMPARE(v->port() ? int(*v->port()) : -1, port);
    QCOMPARE(QString::fromStdString(v->branch().value_or("")), branch);
    QCOMPARE(QString::fromStdString(v->received().value_or("")), received);
    QCOMPARE(v->hasRport() ? (v->rport() ? int(*v->rport()) : -1) : -2, rport);
    QCOMPARE(QString::fromStdString(v->toString()), canonical);
}

void TestSipHeaders::malformedVia_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no transport") << "SIP/2.0 host.example.com";
    QTest::newRow("no host") << "SIP/2.0/UDP";
    QTest::newRow("no space before host") << "SIP/2.0/UDPhost";
    QTest::newRow("empty params") << "SIP/2.0/UDP 192.0.2.15;;";
    QTest::newRow("port too large") << "SIP/2.0/UDP host.example.com:70000";
    QTest::newRow("empty port") << "SIP/2.0/UDP host.example.com:";
    QTest::newRow("bad IPv6") << "SIP/2.0/UDP [2001:db8:::1]";
    QTest::newRow("junk after host") << "SIP/2.0/UDP host.example.com junk";
    QTest::newRow("branch without value") << "SIP/2.0/UDP host.example.com;branch=";
}

void TestSipHeaders::malformedVia()
{
    QFETCH(QString, text);
    QVERIFY(!SipVia::parse(text.toStdString()));
}

void TestSipHeaders::splitList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items"); // empty: not a valid list

    QTest::newRow("single") << "a" << QStringList{"a"};
    QTest::newRow("spaces") << " a ,b  ,  c " << QStringList{"a", "b", "c"};
    QTest::newRow("comma in quotes") << "\"x, y\" <sip:a@b>, <sip:c@d>" << QStringList{"\"x, y\" <sip:a@b>", "<sip:c@d>"};
    QTest::newRow("comma in angles") << "<sip:a,b@c>;q=1, <sip:d@e>" << QStringList{"<sip:a,b@c>;q=1", "<sip:d@e>"};
    QTest::newRow("escaped quote in quotes") << "\"a\\\",b\" <sip:x@y>, z" << QStringList{"\"a\\\",b\" <sip:x@y>", "z"};
    QTest::newRow("quote inside angles is literal") << "<sip:a\"b@c>, d" << QStringList{"<sip:a\"b@c>", "d"};
    QTest::newRow("empty element") << "a,,b" << QStringList{};
    QTest::newRow("trailing comma") << "a," << QStringList{};
    QTest::newRow("unterminated quote") << "\"a, b" << QStringList{};
    QTest::newRow("unterminated angle") << "<sip:a@b, c" << QStringList{};
    QTest::newRow("nested angle") << "<<sip:a@b>>" << QStringList{};
    QTest::newRow("stray close") << "a>, b" << QStringList{};
}

void TestSipHeaders::splitList()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    const std::string t = text.toStdString();
    const auto result = text::splitList(t);
    QStringList got;
    if (result)
        for (std::string_view item : *result)
            got << QString::fromUtf8(item.data(), qsizetype(item.size()));
    QCOMPARE(got, items);
}

void TestSipHeaders::quoting()
{
    const std::string raw = std::string("a\"b\\c\0d", 7);
    const std::string quoted = text::quote(raw);
    QCOMPARE(quoted, std::string("\"a\\\"b\\\\c\0d\"", 11));
    QCOMPARE(text::unquote(quoted).value_or(""), raw);
    QVERIFY(!text::unquote("\"abc"));
    QVERIFY(!text::unquote("\"abc\\\""));
    QVERIFY(!text::unquote("abc"));
    QVERIFY(!text::unquote("\"a\"b\""));
    QCOMPARE(text::unescape("%41%2b%00").value_or("x"), std::string("A+\0", 3));
    QVERIFY(!text::unescape("%4"));
    QVERIFY(!text::unescape("%zz"));
    QCOMPARE(text::parseNumber("18446744073709551615", UINT64_MAX).value_or(0), UINT64_MAX);
    QVERIFY(!text::parseNumber("18446744073709551616", UINT64_MAX));
    QVERIFY(!text::parseNumber("256", 255));
    QVERIFY(!text::parseNumber("", 255));
    QVERIFY(!text::parseNumber("+1", 255));
}

QTEST_GUILESS_MAIN(TestSipHeaders)
#include "tst_sipheaders.moc"
