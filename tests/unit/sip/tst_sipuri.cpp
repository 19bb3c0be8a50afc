// sip:, sips: and tel: URIs and the host grammar (RFC 3261 section 19.1,
// RFC 5118, RFC 3966).

#include "sip/sipuri.h"

#include <QtTest>

using namespace tellwick::sip;

class TestSipUri : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void validUris_data();
    void validUris();
    void invalidUris_data();
    void invalidUris();
    void hosts_data();
    void hosts();
};

void TestSipUri::validUris_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scheme");
    QTest::addColumn<QByteArray>("user"); // decoded
    QTest::addColumn<QString>("password"); // "-" when absent
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port"); // -1 when absent
    QTest::addColumn<QString>("params"); // name=value pairs joined by '|'
    QTest::addColumn<QString>("headers");

    const int sip = int(SipUri::Scheme::Sip), sips = int(SipUri::Scheme::Sips), tel = int(SipUri::Scheme::Tel);
    QTest::newRow("host only") << "sip:example.com" << sip << QByteArray() << "-" << "example.com" << -1 << "" << "";
    QTest::newRow("upper-case scheme") << "SIP:alice@Example.COM" << sip << QByteArray("alice") << "-" << "Example.COM" << -1 << "" << "";
    QTest::newRow("sips with port") << "sips:alice@example.com:5061" << sips << QByteArray("alice") << "-" << "example.com" << 5061 << "" << "";
    QTest::newRow("password") << "sip:alice:secret@example.com" << sip << QByteArray("alice") << "secret" << "example.com" << -1 << "" << "";
    QTest::newRow("empty password") << "sip:alice:@example.com" << sip << QByteArray("alice") << "" << "example.com" << -1 << "" << "";
    QTest::newRow("IPv4 and params") << "sip:bob@192.0.2.4:5060;transport=ws;lr" << sip << QByteArray("bob") << "-" << "192.0.2.4" << 5060 << "transport=ws|lr" << "";
    QTest::newRow("Kamailio alias") << "sip:bob@127.0.0.1:40112;transport=ws;alias=127.0.0.1~40112~6" << sip << QByteArray("bob") << "-" << "127.0.0.1" << 40112 << "transport=ws|alias=127.0.0.1~40112~6" << "";
    QTest::newRow("IPv6") << "sip:[2001:db8::1]" << sip << QByteArray() << "-" << "[2001:db8::1]" << -1 << "" << "";
    QTest::newRow("IPv6 with port") << "sip:carol@[2001:db8::1]:5070;maddr=[2001:db8::2]" << sip << QByteArray("carol") << "-" << "[2001:db8::1]" << 5070 << "maddr=[2001:db8::2]" << "";
    QTest::newRow("escaped user") << "sip:%61lice%20b@example.com" << sip << QByteArray("alice b") << "-" << "example.com" << -1 << "" << "";
    QTest::newRow("escaped NUL") << "sip:a%00b@example.com" << sip << QByteArray("a\0b", 3) << "-" << "example.com" << -1 << "" << "";
    QTest::newRow("user with ;?/") << "sip:user;par=1?x/y@example.com;p" << sip << QByteArray("user;par=1?x/y") << "-" << "example.com" << -1 << "p" << "";
    QTest::newRow("telephone user") << "sip:+1-212-555-1212:1234@gateway.com;user=phone" << sip << QByteArray("+1-212-555-1212") << "1234" << "gateway.com" << -1 << "user=phone" << "";
    QTest::newRow("headers") << "sip:bob@example.com?subject=project%20x&priority=urgent" << sip << QByteArray("bob") << "-" << "example.com" << -1 << "" << "subject=project%20x|priority=urgent";
    QTest::newRow("empty header value") << "sip:bob@example.com?body=" << sip << QByteArray("bob") << "-" << "example.com" << -1 << "" << "body=";
    QTest::newRow("params and headers") << "sip:bob@example.com;method=REFER?Replaces=abc%40host" << sip << QByteArray("bob") << "-" << "example.com" << -1 << "method=REFER" << "Replaces=abc%40host";
    QTest::newRow("trailing dot") << "sip:example.com." << sip << QByteArray() << "-" << "example.com." << -1 << "" << "";
    QTest::newRow("invalid host") << "sip:alice@abc.invalid;transport=ws" << sip << QByteArray("alice") << "-" << "abc.invalid" << -1 << "transport=ws" << "";
    QTest::newRow("tel") << "tel:+1-201-555-0123" << tel << QByteArray("+1-201-555-0123") << "-" << "" << -1 << "" << "";
    QTest::newRow("tel with context") << "tel:7042;phone-context=example.com" << tel << QByteArray("7042") << "-" << "" << -1 << "phone-context=example.com" << "";
}

void TestSipUri::validUris()
{
    QFETCH(QString, text);
    QFETCH(int, scheme);
    QFETCH(QByteArray, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, params);
    QFETCH(QString, headers);

    const std::string t = text.toStdString();
    const auto uri = SipUri::parse(t);
    QVERIFY(uri);
    QCOMPARE(int(uri->scheme()), scheme);
    QCOMPARE(QByteArray::fromStdString(uri->user()), user);
    QCOMPARE(uri->password() ? QString::fromStdString(*uri->password()) : QStringLiteral("-"), password);
    QCOMPARE(QString::fromStdString(uri->host()), host);
    QCOMPARE(uri->port() ? int(*uri->port()) : -1, port);
    auto join = [](const std::vector<Param> &list) {
        QStringList out;
        for (const Param &p : list)
            out << QString::fromStdString(p.name + (p.value ? "=" + *p.value : std::string()));
        return out.join(QLatin1Char('|'));
    };
    QCOMPARE(join(uri->params()), params);
    QCOMPARE(join(uri->headers()), headers);
    QCOMPARE(uri->toString(), t); // kept as received
}

void TestSipUri::invalidUris_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("no scheme") << "alice@example.com";
    QTest::newRow("other scheme") << "http://example.com";
    QTest::newRow("no host") << "sip:";
    QTest::newRow("user without host") << "sip:alice@";
    QTest::newRow("empty user") << "sip:@example.com";
    QTest::newRow("space") << "sip:alice@exa mple.com";
    QTest::newRow("bad escape") << "sip:a%4@example.com";
    QTest::newRow("bad escape at end") << "sip:a%@example.com";
    QTest::newRow("port too large") << "sip:example.com:65536";
    QTest::newRow("port not numeric") << "sip:example.com:50a";
    QTest::newRow("empty port") << "sip:example.com:";
    QTest::newRow("IPv6 without brackets") << "sip:2001:db8::10";
    QTest::newRow("unclosed bracket") << "sip:[2001:db8::1";
    QTest::newRow("three colons") << "sip:[2001:db8:::192.0.2.1]";
    QTest::newRow("empty param") << "sip:example.com;;lr";
    QTest::newRow("empty param value") << "sip:example.com;transport=";
    QTest::newRow("quote in param") << "sip:example.com;p=\"x\"";
    QTest::newRow("header without value") << "sip:example.com?subject";
    QTest::newRow("angle bracket") << "sip:<alice>@example.com";
    QTest::newRow("label starting with hyphen") << "sip:-example.com";
    QTest::newRow("numeric top label") << "sip:example.123";
    QTest::newRow("IPv4 octet too large") << "sip:192.0.2.256";
    QTest::newRow("tel without number") << "tel:;phone-context=x";
    QTest::newRow("tel with letters") << "tel:+1-555-CALL";
}

void TestSipUri::invalidUris()
{
    QFETCH(QString, text);
    QVERIFY(!SipUri::parse(text.toStdString()));
}

void TestSipUri::hosts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<bool>("ipv4");

    QTest::newRow("loopback v6") << "::1" << true << false;
    QTest::newRow("all zeros") << "::" << true << false;
    QTest::newRow("full") << "2001:db8:0:0:0:0:0:1" << true << false;
    QTest::newRow("nine groups") << "2001:db8:0:0:0:0:0:0:1" << false << false;
    QTest::newRow("seven groups, no ::") << "2001:db8:0:0:0:0:1" << false << false;
    QTest::newRow("compressed middle") << "2001:db8::9:1" << true << false;
    QTest::newRow("eight groups with ::") << "1:2:3:4::5:6:7:8" << false << false;
    QTest::newRow("mapped IPv4") << "::ffff:192.0.2.10" << true << false;
    QTest::newRow("IPv4 tail") << "2001:db8::192.0.2.1" << true << false;
    QTest::newRow("IPv4 not last") << "::192.0.2.1:1" << false << false;
    QTest::newRow("two ::") << "1::2::3" << false << false;
    QTest::newRow("group too long") << "2001:db8::12345" << false << false;
    QTest::newRow("not hex") << "2001:db8::g" << false << false;
    QTest::newRow("trailing colon") << "2001:db8:" << false << false;
    QTest::newRow("IPv4") << "192.0.2.1" << false << true;
    QTest::newRow("IPv4 three parts") << "192.0.2" << false << false;
    QTest::newRow("IPv4 empty part") << "192..2.1" << false << false;
    QTest::newRow("IPv4 255") << "255.255.255.255" << false << true;
}

void TestSipUri::hosts()
{
    QFETCH(QString, address);
    QFETCH(bool, ipv6);
    QFETCH(bool, ipv4);
    QCOMPARE(isValidIpv6(address.toStdString()), ipv6);
    QCOMPARE(isValidIpv4(address.toStdString()), ipv4);
}

QTEST_GUILESS_MAIN(TestSipUri)
#include "tst_sipuri.moc"
