// The SIP message parser and serializer against the RFC 4475 and RFC 5118
// torture messages (tests/unit/sip/data, one file per message, bytes as the
// RFCs give them) and against hand-made edge cases.

#include "sip/sipparser.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

using namespace tellwick::sip;

namespace {

constexpr int kAccepted = 0;
constexpr int kDropped = -1;

QByteArray torture(const QString &name)
{
    QFile f(QStringLiteral(TELLWICK_SIP_TORTURE_DIR "/") + name + QStringLiteral(".dat"));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing torture file %s", qPrintable(name));
    return f.readAll();
}

std::string_view view(const QByteArray &b) { return {b.constData(), std::size_t(b.size())}; }
QByteArray bytes(std::string_view s) { return QByteArray(s.data(), qsizetype(s.size())); }

// Lets a test write messages with plain line ends.
QByteArray crlf(const char *text) { return QByteArray(text).replace("\n", "\r\n"); }

int outcome(const ParseResult &r)
{
    if (r.ok())
        return kAccepted;
    return r.dropped() ? kDropped : r.status();
}

// Parses a message that must be valid; a refusal fails the test function.
#define PARSE_OK(var, data)                                                                  \
    ParseResult var##Result = SipParser::parse(view(data));                                  \
    QVERIFY2(var##Result.ok(), var##Result.reason().c_str());                                \
    const SipMessage var = var##Result.takeMessage()

} // namespace

class TestSipParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tortureOutcome_data();
    void tortureOutcome();
    void tortureFields_data();
    void tortureFields();
    void tortuousInvite();
    void unusualCharacters();
    void escapes();
    void ipv6References_data();
    void ipv6References();
    void publishedContentLengthOfIpv6InSdpIsTooLarge();
    void serializationIsAFixedPoint_data();
    void serializationIsAFixedPoint();
    void serializesCanonicalText();
    void remoteTargetRoundTripsByteExact();
    void contentLength_data();
    void contentLength();
    void startLine_data();
    void startLine();
    void listHeadersSplitOnlyWhereTheGrammarAllows();
    void editingHeaders();
    void everyPrefixAndMutationIsHandled();
    void pathologicalInputsStayBounded_data();
    void pathologicalInputsStayBounded();
};

void TestSipParser::tortureOutcome_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("expected"); // 0 accepted, -1 dropped, else the response status

    // RFC 4475 3.1.1: valid messages
    for (const char *f : {"wsinv", "intmeth", "esc01", "escnull", "esc02", "lwsdisp", "longreq", "dblreq",
                          "semiuri", "transports", "unreason", "noreason"})
        QTest::newRow(f) << f << kAccepted;
    // RFC 4475 3.1.2: invalid messages
    QTest::newRow("badinv01") << "badinv01" << 400;
    QTest::newRow("clerr") << "clerr" << 400;
    QTest::newRow("ncl") << "ncl" << 400;
    QTest::newRow("scalar02") << "scalar02" << 400;
    QTest::newRow("scalarlg") << "scalarlg" << kDropped;
    QTest::newRow("quotbal") << "quotbal" << 400;
    QTest::newRow("ltgtruri") << "ltgtruri" << 400;
    QTest::newRow("lwsruri") << "lwsruri" << 400;
    QTest::newRow("lwsstart") << "lwsstart" << 400;
    QTest::newRow("trws") << "trws" << 400;
    QTest::newRow("escruri") << "escruri" << 400;
    QTest::newRow("baddate") << "baddate" << 400;
    QTest::newRow("regbadct") << "regbadct" << 400;
    QTest::newRow("badaspec") << "badaspec" << 400;
    QTest::newRow("baddn") << "baddn" << 400;
    QTest::newRow("badvers") << "badvers" << 505;
    QTest::newRow("mismatch01") << "mismatch01" << 400;
    QTest::newRow("mismatch02") << "mismatch02" << 400;
    QTest::newRow("bigcode") << "bigcode" << kDropped;
    // RFC 4475 3.3: what the parser decides; Require (420), unknown bodies
    // (415) and authentication schemes are the transaction user's business.
    QTest::newRow("insuf") << "insuf" << 400;
    QTest::newRow("unkscm") << "unkscm" << 416;
    QTest::newRow("novelsc") << "novelsc" << 416;
    QTest::newRow("multi01") << "multi01" << 400;
    QTest::newRow("mcl01") << "mcl01" << 400;
    for (const char *f : {"badbranch", "unksm2", "bext01", "invut", "regaut01", "bcast", "cparam01", "cparam02",
                          "regescrt", "sdp01", "inv2543"})
        QTest::newRow(f) << f << kAccepted;
    // RFC 5118
    for (const char *f : {"ipv6-good", "port-ambiguous", "port-unambiguous", "via-received-param-with-delim",
                          "via-received-param-no-delim", "mult-ip-in-header", "mult-ip-in-sdp", "ipv4-mapped-ipv6",
                          "ipv6-correct-abnf-2-colons"})
        QTest::newRow(f) << f << kAccepted;
    QTest::newRow("ipv6-bad") << "ipv6-bad" << 400;
    QTest::newRow("ipv6-bug-abnf-3-colons") << "ipv6-bug-abnf-3-colons" << 400;
}

void TestSipParser::tortureOutcome()
{
    QFETCH(QString, file);
    QFETCH(int, expected);
    const ParseResult r = SipParser::parse(view(torture(file)));
    QVERIFY2(outcome(r) == expected, qPrintable(QStringLiteral("got %1 (%2)").arg(outcome(r)).arg(QString::fromStdString(r.reason()))));
    if (!r.ok())
        QVERIFY(!r.reason().empty());
}

void TestSipParser::tortureFields_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("startLine"); // method + Request-URI, or status code
    QTest::addColumn<QString>("callId");
    QTest::addColumn<int>("vias");
    QTest::addColumn<int>("contacts");
    QTest::addColumn<int>("bodySize");

    QTest::newRow("wsinv") << "wsinv" << "INVITE sip:vivekg@chair-dnrc.example.com;unknownparam" << "wsinv.ndaksdj@192.0.2.1" << 3 << 1 << 150;
    QTest::newRow("esc01") << "esc01" << "INVITE sip:sips%3Auser%40example.com@example.net" << "esc01.239409asdfakjkn23onasd0-3234" << 1 << 1 << 150;
    QTest::newRow("escnull") << "escnull" << "REGISTER sip:example.com" << "escnull.39203ndfvkjdasfkq3w4otrq0adsfdfnavd" << 1 << 2 << 0;
    QTest::newRow("esc02") << "esc02" << "RE%47IST%45R sip:registrar.example.com" << "esc02.asdfnqwo34rq23i34jrjasdcnl23nrlknsdf" << 1 << 2 << 0;
    QTest::newRow("lwsdisp") << "lwsdisp" << "OPTIONS sip:user@example.com" << "lwsdisp.1234abcd@funky.example.com" << 1 << 0 << 0;
    QTest::newRow("longreq") << "longreq" << "INVITE sip:user@example.com"
                             << "longreq.one" + QString("really").repeated(20) + "longcallid" << 34 << 1 << 150;
    // Only the first message of the frame counts; the INVITE after it is noise.
    QTest::newRow("dblreq") << "dblreq" << "REGISTER sip:example.com" << "dblreq.0ha0isndaksdj99sdfafnl3lk233412" << 1 << 1 << 0;
    QTest::newRow("semiuri") << "semiuri" << "OPTIONS sip:user;par=u%40example.net@example.com" << "semiuri.0ha0isndaksdj" << 1 << 0 << 0;
    QTest::newRow("transports") << "transports" << "OPTIONS sip:user@example.com" << "transports.kijh4akdnaqjkwendsasfdj" << 5 << 0 << 0;
    QTest::newRow("unreason") << "unreason" << "200" << "unreason.1234ksdfak3j2erwedfsASdf" << 1 << 1 << 154;
    QTest::newRow("noreason") << "noreason" << "100" << "noreason.asndj203insdf99223ndf" << 1 << 1 << 0;
    QTest::newRow("unksm2") << "unksm2" << "REGISTER sip:example.com" << "unksm2.daksdj@hyphenated-host.example.com" << 1 << 1 << 0;
    QTest::newRow("invut") << "invut" << "INVITE sip:user@example.com" << "invut.0ha0isndaksdjadsfij34n23d" << 1 << 1 << 40;
    QTest::newRow("cparam01") << "cparam01" << "REGISTER sip:example.com" << "cparam01.70710@saturn.example.com" << 1 << 1 << 0;
    QTest::newRow("regescrt") << "regescrt" << "REGISTER sip:example.com" << "regescrt.k345asrl3fdbv@192.0.2.1" << 1 << 1 << 0;
    // No Content-Length: the body is the rest of the frame.
    QTest::newRow("inv2543") << "inv2543" << "INVITE sip:UserB@example.com" << "inv2543.1717@ift.client.example.com" << 1 << 0 << 105;
    QTest::newRow("mult-ip-in-header") << "mult-ip-in-header" << "BYE sip:user@host.example.net" << "997077@lau_4100" << 3 << 0 << 0;
    // The published Content-Length (181) is shorter than the body: the rest is cut.
    QTest::newRow("mult-ip-in-sdp") << "mult-ip-in-sdp" << "INVITE sip:user@[2001:db8::10]" << "SSG9559905523997077@hlau_4100" << 1 << 1 << 181;
}

void TestSipParser::tortureFields()
{
    QFETCH(QString, file);
    QFETCH(QString, startLine);
    QFETCH(QString, callId);
    QFETCH(int, vias);
    QFETCH(int, contacts);
    QFETCH(int, bodySize);

    PARSE_OK(m, torture(file));
    const QString start = m.isRequest() ? QString::fromStdString(m.method() + ' ' + m.requestUri())
                                        : QString::number(m.statusCode());
    QCOMPARE(start, startLine);
    QCOMPARE(QString::fromStdString(m.callId().value_or("")), callId);
    QCOMPARE(int(m.vias().size()), vias);
    QCOMPARE(int(m.headerValues("Via").size()), vias);
    QCOMPARE(int(m.contacts().size()), contacts);
    QCOMPARE(int(m.body().size()), bodySize);
    QVERIFY(m.from().has_value());
    QVERIFY(m.to().has_value());
    QVERIFY(m.cseq().has_value());
}

void TestSipParser::tortuousInvite()
{
    PARSE_OK(m, torture("wsinv"));
    QCOMPARE(m.to()->uri()->host(), std::string("chair-dnrc.example.com"));
    QCOMPARE(m.to()->tag().value_or(""), std::string("1918181833n"));
    QCOMPARE(m.from()->displayName(), std::string("J Rosenberg \\\""));
    QCOMPARE(m.from()->tag().value_or(""), std::string("98asjd8"));
    QCOMPARE(m.maxForwards().value_or(-1), 68);
    QCOMPARE(m.cseq()->number, 9u);
    QCOMPARE(m.cseq()->method, std::string("INVITE"));
    QCOMPARE(m.header("Content-Length").value_or(""), std::string_view("150"));
    QCOMPARE(m.header("Subject").value_or("absent"), std::string_view(""));
    QCOMPARE(m.header("NewFangledHeader").value_or(""), std::string_view("newfangled value continued newfangled value"));
    QCOMPARE(m.header("UnknownHeaderWithUnusualValue").value_or(""), std::string_view(";;,,;;,;"));

    const auto vias = m.vias();
    QCOMPARE(vias.size(), std::size_t(3));
    QCOMPARE(vias[0].transport(), std::string("UDP"));
    QCOMPARE(vias[0].host(), std::string("192.0.2.2"));
    QCOMPARE(vias[0].branch().value_or(""), std::string("390skdjuw"));
    QCOMPARE(vias[1].transport(), std::string("TCP"));
    QCOMPARE(vias[1].host(), std::string("spindle.example.com"));
    QCOMPARE(vias[1].branch().value_or(""), std::string("z9hG4bK9ikj8"));
    QCOMPARE(vias[2].host(), std::string("192.168.255.111"));
    QCOMPARE(vias[2].branch().value_or(""), std::string("z9hG4bK30239"));

    const auto contact = m.contacts().at(0);
    QCOMPARE(contact.displayName(), std::string("Quoted string \"\""));
    QCOMPARE(contact.uriText(), std::string("sip:jdrosen@example.com"));
    QCOMPARE(contact.params().size(), std::size_t(3));
    QCOMPARE(contact.param("newparam")->value.value_or(""), std::string("newvalue"));
    QVERIFY(contact.param("secondparam") && !contact.param("secondparam")->value);
    QCOMPARE(contact.param("q")->value.value_or(""), std::string("0.33"));

    const auto route = m.routes().at(0);
    QVERIFY(route.uri()->param("lr"));
    QCOMPARE(route.uri()->param("unknownwith")->value.value_or(""), std::string("value"));
}

void TestSipParser::unusualCharacters()
{
    PARSE_OK(m, torture("intmeth"));
    QCOMPARE(m.method(), std::string("!interesting-Method0123456789_*+`.%indeed'~"));
    const auto ruri = SipUri::parse(m.requestUri());
    QVERIFY(ruri);
    QCOMPARE(ruri->user(), std::string("1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*"));
    QCOMPARE(ruri->password().value_or(""), std::string("&it+has=1,weird!*pas$wo~d_too.(doesn't-it)"));
    QCOMPARE(ruri->host(), std::string("example.com"));
    // Quoted pairs may carry control characters, NUL included.
    QCOMPARE(m.to()->displayName(), std::string("BEL:\x07 NUL:\0 DEL:\x7f", 17));
    QCOMPARE(m.from()->displayName(), std::string("token1~` token2'+_ token3*%!.-"));
    QCOMPARE(m.from()->tag().value_or(""), std::string("_token~1'+`*%!-."));
    QCOMPARE(m.from()->param("fromParam''~+*_!.-%")->value.value_or(""), std::string("\"работающий\""));
    QCOMPARE(m.callId().value_or(""), std::string("intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{"));
    QCOMPARE(m.header("extensionHeader-!.%*+_`'~").value_or(""), std::string_view("\xEF\xBB\xBF" "大停電"));
    QCOMPARE(m.cseq()->method, m.method());
}

void TestSipParser::escapes()
{
    PARSE_OK(esc01, torture("esc01"));
    const auto ruri = SipUri::parse(esc01.requestUri());
    QCOMPARE(ruri->user(), std::string("sips:user@example.com"));
    QCOMPARE(ruri->host(), std::string("example.net"));
    QCOMPARE(esc01.to()->uri()->user(), std::string("user"));
    QCOMPARE(esc01.from()->uri()->user(), std::string("I have spaces"));
    QCOMPARE(esc01.header("Content-Type").value_or(""), std::string_view("application/sdp"));
    // URI parameters keep their escapes: the URI is compared and sent as received.
    const auto contact = esc01.contacts().at(0);
    QCOMPARE(contact.uri()->params().at(0).name, std::string("%6C%72"));
    QCOMPARE(contact.uriText(), std::string("sip:cal%6Cer@host5.example.net;%6C%72;n%61me=v%61lue%25%34%31"));

    PARSE_OK(escnull, torture("escnull"));
    QCOMPARE(escnull.to()->uri()->user(), std::string("null-\0-null", 11));
    const auto contacts = escnull.contacts();
    QCOMPARE(contacts.at(0).uri()->user(), std::string("\0", 1));
    QCOMPARE(contacts.at(1).uri()->user(), std::string("\0\0", 2));

    // '%' that is no escape: in a method, a quoted string and a branch.
    PARSE_OK(esc02, torture("esc02"));
    QCOMPARE(esc02.to()->displayName(), std::string("%Z%45"));
    QCOMPARE(esc02.vias().at(0).branch().value_or(""), std::string("z9hG4bK209%fzsnel234"));
    QCOMPARE(esc02.header("C%6Fntact").value_or(""), std::string_view("<sip:alias2@host2.example.com>"));

    PARSE_OK(semi, torture("semiuri"));
    const auto semiUri = SipUri::parse(semi.requestUri());
    QCOMPARE(semiUri->user(), std::string("user;par=u@example.net"));
    QCOMPARE(semiUri->host(), std::string("example.com"));
    QVERIFY(semiUri->params().empty());
}

void TestSipParser::ipv6References_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("uriHost");
    QTest::addColumn<int>("uriPort"); // -1: none
    QTest::addColumn<QString>("viaHost");
    QTest::addColumn<int>("viaPort");
    QTest::addColumn<QString>("received");

    QTest::newRow("good") << "ipv6-good" << "[2001:db8::10]" << -1 << "[2001:db8::9:1]" << -1 << "";
    QTest::newRow("port in brackets is address") << "port-ambiguous" << "[2001:db8::10:5070]" << -1 << "[2001:db8::9:1]" << -1 << "";
    QTest::newRow("port after brackets") << "port-unambiguous" << "[2001:db8::10]" << 5070 << "[2001:db8::9:1]" << -1 << "";
    QTest::newRow("received with brackets") << "via-received-param-with-delim" << "[2001:db8::10]" << -1 << "[2001:db8::9:1]" << -1 << "[2001:db8::9:255]";
    QTest::newRow("received without brackets") << "via-received-param-no-delim" << "[2001:db8::10]" << -1 << "[2001:db8::9:1]" << -1 << "2001:db8::9:255";
    QTest::newRow("mapped IPv4 with port") << "ipv4-mapped-ipv6" << "example.com" << -1 << "[::ffff:192.0.2.10]" << 19823 << "";
    QTest::newRow("mixed Vias") << "mult-ip-in-header" << "host.example.net" << -1 << "[2001:db8::9:1]" << 6050 << "";
    QTest::newRow("two colons") << "ipv6-correct-abnf-2-colons" << "[2001:db8::192.0.2.1]" << -1 << "lab1.east.example.com" << -1 << "";
}

void TestSipParser::ipv6References()
{
    QFETCH(QString, file);
    QFETCH(QString, uriHost);
    QFETCH(int, uriPort);
    QFETCH(QString, viaHost);
    QFETCH(int, viaPort);
    QFETCH(QString, received);

    PARSE_OK(m, torture(file));
    const auto uri = SipUri::parse(m.requestUri());
    QVERIFY(uri);
    QCOMPARE(QString::fromStdString(uri->host()), uriHost);
    QCOMPARE(uri->port() ? int(*uri->port()) : -1, uriPort);
    const SipVia via = m.vias().at(0);
    QCOMPARE(QString::fromStdString(via.host()), viaHost);
    QCOMPARE(via.port() ? int(*via.port()) : -1, viaPort);
    QCOMPARE(QString::fromStdString(via.received().value_or("")), received);
}

void TestSipParser::publishedContentLengthOfIpv6InSdpIsTooLarge()
{
    // RFC 5118's text gives this message "Content-Length: 268" for a 251-byte
    // body. Over a message transport that is a short body and answered 400;
    // with the length corrected the message itself is fine.
    QByteArray published = torture("ipv6-in-sdp");
    QCOMPARE(outcome(SipParser::parse(view(published))), 400);
    PARSE_OK(m, published.replace("Content-Length: 268", "Content-Length: 251"));
    QCOMPARE(m.to()->uri()->host(), std::string("[2001:db8::10]"));
    QCOMPARE(m.contacts().at(0).uri()->host(), std::string("[2001:db8::20]"));
    QCOMPARE(m.body().size(), std::size_t(251));
    QVERIFY(m.body().ends_with("a=rtpmap:107 H263-1998/90000\r\n"));
}

void TestSipParser::serializationIsAFixedPoint_data()
{
    QTest::addColumn<QString>("file");
    const QDir dir(QStringLiteral(TELLWICK_SIP_TORTURE_DIR));
    for (const QString &entry : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        const QString name = entry.chopped(4);
        if (SipParser::parse(view(torture(name))).ok())
            QTest::newRow(qPrintable(name)) << name;
    }
}

void TestSipParser::serializationIsAFixedPoint()
{
    // Serialized text parses back to the same message, and serializing that
    // gives the same bytes again.
    QFETCH(QString, file);
    PARSE_OK(m, torture(file));
    const std::string once = m.serialize();
    PARSE_OK(again, bytes(once));
    QCOMPARE(again.isRequest(), m.isRequest());
    QCOMPARE(again.method(), m.method());
    QCOMPARE(again.requestUri(), m.requestUri());
    QCOMPARE(again.statusCode(), m.statusCode());
    QCOMPARE(again.reasonPhrase(), m.reasonPhrase());
    QCOMPARE(again.body(), m.body());
    // Same headers in the same order; Content-Length is written even when
    // the received message had none, and states the body's size.
    auto withoutLength = [](const SipMessage &msg) {
        std::vector<SipHeader> out;
        for (const SipHeader &h : msg.headers())
            if (h.name != "Content-Length")
                out.push_back(h);
        return out;
    };
    QVERIFY(withoutLength(again) == withoutLength(m));
    QCOMPARE(again.header("Content-Length").value_or(""), std::to_string(m.body().size()));
    QCOMPARE(again.serialize(), once);
}

void TestSipParser::serializesCanonicalText()
{
    const QByteArray in = crlf("INVITE sip:bob@example.com SIP/2.0\n"
                               "v: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1\n"
                               "f: \"Alice\" <sip:alice@example.com>;tag=1\n"
                               "t:   <sip:bob@example.com>\n"
                               "i: call-1\n"
                               "CSEQ: 1\n"
                               "  INVITE\n"
                               "max-forwards: 70\n"
                               "X-Custom:  keep  inner  spaces \n"
                               "l: 4\n"
                               "c: text/plain\n"
                               "\n"
                               "body and noise after it");
    PARSE_OK(m, in);
    QCOMPARE(QByteArray::fromStdString(m.serialize()),
             crlf("INVITE sip:bob@example.com SIP/2.0\n"
                  "Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1\n"
                  "From: \"Alice\" <sip:alice@example.com>;tag=1\n"
                  "To: <sip:bob@example.com>\n"
                  "Call-ID: call-1\n"
                  "CSeq: 1 INVITE\n"
                  "Max-Forwards: 70\n"
                  "X-Custom: keep  inner  spaces\n"
                  "Content-Length: 4\n"
                  "Content-Type: text/plain\n"
                  "\n"
                  "body"));

    // A message built in code gets its Content-Length from the body.
    SipMessage built = SipMessage::response(200, "OK");
    built.addHeader("Via", "SIP/2.0/WSS abc.invalid;branch=z9hG4bK1");
    built.addHeader("m", "<sip:alice@abc.invalid;transport=ws>");
    built.setBody("x");
    QCOMPARE(QByteArray::fromStdString(built.serialize()),
             crlf("SIP/2.0 200 OK\n"
                  "Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1\n"
                  "Contact: <sip:alice@abc.invalid;transport=ws>\n"
                  "Content-Length: 1\n"
                  "\n"
                  "x"));
}

void TestSipParser::remoteTargetRoundTripsByteExact()
{
    // What Kamailio sends back: a doubled Record-Route, a Via sent-by with two
    // spaces, and a Contact rewritten with an alias parameter.
    const QByteArray in = crlf("SIP/2.0 200 OK\n"
                               "Via: SIP/2.0/WSS  abc.invalid;branch=z9hG4bKx;rport=40112;received=127.0.0.1\n"
                               "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr=on>\n"
                               "Record-Route: <sip:127.0.0.1;r2=on;lr=on>\n"
                               "From: <sip:alice@example.com>;tag=a\n"
                               "To: <sip:bob@example.com>;tag=b\n"
                               "Call-ID: c\n"
                               "CSeq: 1 INVITE\n"
                               "Contact: <sip:bob@127.0.0.1:40112;transport=ws;alias=127.0.0.1~40112~6>;expires=120\n"
                               "Content-Length: 0\n\n");
    PARSE_OK(m, in);
    const NameAddr contact = m.contacts().at(0);
    QCOMPARE(contact.uriText(), std::string("sip:bob@127.0.0.1:40112;transport=ws;alias=127.0.0.1~40112~6"));
    QCOMPARE(contact.uri()->toString(), contact.uriText());
    QCOMPARE(contact.uri()->param("alias")->value.value_or(""), std::string("127.0.0.1~40112~6"));
    QCOMPARE(contact.uri()->port().value_or(0), 40112);
    QCOMPARE(contact.toString(), std::string("<sip:bob@127.0.0.1:40112;transport=ws;alias=127.0.0.1~40112~6>;expires=120"));

    const SipVia via = m.vias().at(0);
    QCOMPARE(via.host(), std::string("abc.invalid"));
    QCOMPARE(via.rport().value_or(0), 40112);
    QCOMPARE(via.received().value_or(""), std::string("127.0.0.1"));
    QCOMPARE(m.recordRoutes().size(), std::size_t(2));
    QCOMPARE(m.recordRoutes()[1].uriText(), std::string("sip:127.0.0.1;r2=on;lr=on"));

    const std::string out = m.serialize();
    QVERIFY(out.find("Contact: <sip:bob@127.0.0.1:40112;transport=ws;alias=127.0.0.1~40112~6>;expires=120\r\n") != std::string::npos);
    QVERIFY(out.find("Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr=on>\r\nRecord-Route: <sip:127.0.0.1;r2=on;lr=on>\r\n") != std::string::npos);
}

void TestSipParser::contentLength_data()
{
    QTest::addColumn<QByteArray>("lengthLine"); // empty: no Content-Length
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QByteArray>("parsedBody");

    QTest::newRow("exact") << QByteArray("Content-Length: 5") << QByteArray("hello") << kAccepted << QByteArray("hello");
    QTest::newRow("longer body is cut") << QByteArray("Content-Length: 2") << QByteArray("hello") << kAccepted << QByteArray("he");
    QTest::newRow("shorter body") << QByteArray("Content-Length: 6") << QByteArray("hello") << 400 << QByteArray();
    QTest::newRow("absent: rest of frame") << QByteArray() << QByteArray("hello") << kAccepted << QByteArray("hello");
    QTest::newRow("compact and zero") << QByteArray("l: 0") << QByteArray("junk") << kAccepted << QByteArray();
    QTest::newRow("negative") << QByteArray("Content-Length: -1") << QByteArray() << 400 << QByteArray();
    QTest::newRow("not a number") << QByteArray("Content-Length: 5x") << QByteArray("hello") << 400 << QByteArray();
    QTest::newRow("overflowing") << QByteArray("Content-Length: 18446744073709551621") << QByteArray("hello") << 400 << QByteArray();
    QTest::newRow("empty value") << QByteArray("Content-Length:") << QByteArray() << 400 << QByteArray();
    QTest::newRow("twice") << QByteArray("Content-Length: 5\r\nl: 5") << QByteArray("hello") << 400 << QByteArray();
    QTest::newRow("binary body") << QByteArray("Content-Length: 4") << QByteArray("\0\r\n\xff", 4) << kAccepted << QByteArray("\0\r\n\xff", 4);
}

void TestSipParser::contentLength()
{
    QFETCH(QByteArray, lengthLine);
    QFETCH(QByteArray, body);
    QFETCH(int, expected);
    QFETCH(QByteArray, parsedBody);

    QByteArray msg = crlf("MESSAGE sip:bob@example.com SIP/2.0\n"
                          "Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1\n"
                          "From: <sip:alice@example.com>;tag=1\n"
                          "To: <sip:bob@example.com>\n"
                          "Call-ID: c1\n"
                          "CSeq: 1 MESSAGE\n");
    if (!lengthLine.isEmpty())
        msg += lengthLine + "\r\n";
    msg += "\r\n" + body;
    const ParseResult r = SipParser::parse(view(msg));
    QCOMPARE(outcome(r), expected);
    if (r.ok())
        QCOMPARE(bytes(r.message().body()), parsedBody);
}

void TestSipParser::startLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("expected");

    QTest::newRow("request") << QByteArray("OPTIONS sip:bob@example.com SIP/2.0") << kAccepted;
    QTest::newRow("lower-case version") << QByteArray("OPTIONS sip:bob@example.com sip/2.0") << kAccepted;
    QTest::newRow("sips") << QByteArray("OPTIONS sips:bob@example.com SIP/2.0") << kAccepted;
    QTest::newRow("tel") << QByteArray("OPTIONS tel:+1-201-555-0123;phone-context=example.com SIP/2.0") << kAccepted;
    QTest::newRow("version 2.1") << QByteArray("OPTIONS sip:bob@example.com SIP/2.1") << 505;
    QTest::newRow("version 20.0") << QByteArray("OPTIONS sip:bob@example.com SIP/20.0") << 505;
    QTest::newRow("version garbage") << QByteArray("OPTIONS sip:bob@example.com SIP/x") << 400;
    QTest::newRow("http scheme") << QByteArray("OPTIONS http://example.com/ SIP/2.0") << 416;
    QTest::newRow("no scheme") << QByteArray("OPTIONS bob@example.com SIP/2.0") << 400;
    QTest::newRow("method not a token") << QByteArray("OPT(IONS sip:bob@example.com SIP/2.0") << 400;
    QTest::newRow("missing URI") << QByteArray("OPTIONS SIP/2.0") << 400;
    QTest::newRow("tab separator") << QByteArray("OPTIONS\tsip:bob@example.com SIP/2.0") << 400;
    QTest::newRow("bad port") << QByteArray("OPTIONS sip:bob@example.com:70000 SIP/2.0") << 400;
    QTest::newRow("not SIP at all") << QByteArray("GET / HTTP/1.1") << kDropped;
    QTest::newRow("response") << QByteArray("SIP/2.0 180 Ringing") << kAccepted;
    QTest::newRow("response 699") << QByteArray("SIP/2.0 699 Whatever") << kAccepted;
    QTest::newRow("response code 99") << QByteArray("SIP/2.0 99 Low") << kDropped;
    QTest::newRow("response code 700") << QByteArray("SIP/2.0 700 High") << kDropped;
    QTest::newRow("response code 4 digits") << QByteArray("SIP/2.0 1000 Big") << kDropped;
    QTest::newRow("response version 3.0") << QByteArray("SIP/3.0 200 OK") << kDropped;
}

void TestSipParser::startLine()
{
    QFETCH(QByteArray, line);
    QFETCH(int, expected);
    // Every header a request or response needs, with a CSeq method that
    // matches the request line.
    const QByteArray method = line.startsWith("SIP/") ? QByteArray("OPTIONS") : line.left(line.indexOf(' '));
    const QByteArray msg = line + "\r\n"
        + crlf("Via: SIP/2.0/WSS abc.invalid;branch=z9hG4bK1\n"
               "From: <sip:alice@example.com>;tag=1\n"
               "To: <sip:bob@example.com>\n"
               "Call-ID: c1\n")
        + "CSeq: 1 " + method + "\r\nContent-Length: 0\r\n\r\n";
    const ParseResult r = SipParser::parse(view(msg));
    QVERIFY2(outcome(r) == expected, qPrintable(QStringLiteral("got %1 (%2)").arg(outcome(r)).arg(QString::fromStdString(r.reason()))));
}

void TestSipParser::listHeadersSplitOnlyWhereTheGrammarAllows()
{
    const QByteArray in = crlf("SIP/2.0 200 OK\n"
                                      "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1, SIP/2.0/UDP [2001:db8::1]:5060;branch=z9hG4bK2\n"
                                      "From: \"Doe, John\" <sip:john@example.com>;tag=1\n"
                                      "To: <sip:bob@example.com>;tag=2\n"
                                      "Call-ID: c1\n"
                                      "CSeq: 1 INVITE\n"
                                      "Contact: \"A, B <x>\" <sip:a@example.com>;p=\"1,2\", <sip:b,c@example.com?h=a%2Cb>;q=0.5\n"
                                      "Contact: sip:c@example.com\n"
                                      "Subject: one, two\n"
                                      "Date: Sat, 13 Nov 2010 23:29:00 GMT\n"
                                      "Supported: replaces,  outbound , gruu\n"
                                      "Content-Length: 0\n\n");
    PARSE_OK(m, in);
    QCOMPARE(m.vias().size(), std::size_t(2));
    QCOMPARE(m.vias()[1].host(), std::string("[2001:db8::1]"));
    QCOMPARE(m.vias()[1].port().value_or(0), 5060);
    QCOMPARE(m.from()->displayName(), std::string("Doe, John"));

    const auto contacts = m.contacts();
    QCOMPARE(contacts.size(), std::size_t(3));
    QCOMPARE(contacts[0].displayName(), std::string("A, B <x>"));
    QCOMPARE(contacts[0].uriText(), std::string("sip:a@example.com"));
    QCOMPARE(contacts[0].param("p")->value.value_or(""), std::string("\"1,2\""));
    QCOMPARE(contacts[1].uriText(), std::string("sip:b,c@example.com?h=a%2Cb"));
    QCOMPARE(contacts[1].uri()->user(), std::string("b,c"));
    QCOMPARE(contacts[1].param("q")->value.value_or(""), std::string("0.5"));
    QCOMPARE(contacts[2].uriText(), std::string("sip:c@example.com"));
    // Repeated lines stay separate lines, in order.
    QCOMPARE(m.headerCount("Contact"), 2);

    QCOMPARE(m.headerValues("Subject"), std::vector<std::string_view>{"one, two"});
    QCOMPARE(m.headerValues("Date"), std::vector<std::string_view>{"Sat, 13 Nov 2010 23:29:00 GMT"});
    QCOMPARE(m.headerValues("k"), (std::vector<std::string_view>{"replaces", "outbound", "gruu"}));
}

void TestSipParser::editingHeaders()
{
    SipMessage m = SipMessage::request("REGISTER", "sip:example.com");
    m.addHeader("Route", "<sip:a.example.com;lr>");
    m.addHeader("via", "SIP/2.0/WSS a.invalid;branch=z9hG4bK1");
    m.addHeader("Route", "<sip:b.example.com;lr>");
    QCOMPARE(m.headers()[1].name, std::string("Via"));
    m.setHeader("route", "<sip:c.example.com;lr>");
    QCOMPARE(m.headerCount("Route"), 1);
    QCOMPARE(m.headers()[0].value, std::string("<sip:c.example.com;lr>")); // kept its place
    m.setHeader("Expires", "120");
    QCOMPARE(m.headers().back().name, std::string("Expires"));
    m.removeHeader("v");
    QCOMPARE(m.headerCount("Via"), 0);
    QCOMPARE(m.headers().size(), std::size_t(2));

    // Compact forms (RFC 3261 section 7.3.3 and later extensions).
    const std::pair<const char *, const char *> compact[] = {
        {"i", "Call-ID"}, {"m", "Contact"}, {"f", "From"}, {"t", "To"}, {"v", "Via"}, {"l", "Content-Length"},
        {"k", "Supported"}, {"s", "Subject"}, {"c", "Content-Type"}, {"e", "Content-Encoding"}, {"o", "Event"},
        {"u", "Allow-Events"}, {"r", "Refer-To"}, {"b", "Referred-By"}, {"x", "Session-Expires"}, {"y", "Identity"},
        {"a", "Accept-Contact"}, {"j", "Reject-Contact"}, {"d", "Request-Disposition"}, {"n", "Identity-Info"},
        {"I", "Call-ID"}, {"cseq", "CSeq"}, {"WWW-AUTHENTICATE", "WWW-Authenticate"}, {"X-Unknown", "X-Unknown"},
        {"q", "q"}};
    for (const auto &[in, out] : compact)
        QCOMPARE(canonicalHeaderName(in), std::string(out));
}

void TestSipParser::everyPrefixAndMutationIsHandled()
{
    // Cut every torture message at every byte and overwrite each byte with
    // characters that steer the grammar: parsing stays well-defined.
    const char mutations[] = {'\0', '"', '<', ',', ';', '\n', '>', ' ', ':'};
    const QDir dir(QStringLiteral(TELLWICK_SIP_TORTURE_DIR));
    int accepted = 0;
    for (const QString &entry : dir.entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        QByteArray data = torture(entry.chopped(4));
        for (qsizetype n = 0; n <= data.size(); ++n)
            accepted += SipParser::parse(std::string_view(data.constData(), std::size_t(n))).ok();
        // One mutation per position, the character rotating with the position
        // (the fuzz target covers the full product).
        for (qsizetype i = 0; i < data.size(); ++i) {
            const char saved = data[i];
            data[i] = mutations[std::size_t(i) % sizeof(mutations)];
            const ParseResult r = SipParser::parse(view(data));
            if (r.ok())
                (void)r.message().serialize();
            data[i] = saved;
        }
    }
    QVERIFY(accepted > 0);
}

void TestSipParser::pathologicalInputsStayBounded_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("expected");

    const QByteArray head = crlf("INVITE sip:bob@example.com SIP/2.0\n"
                                 "Via: SIP/2.0/WSS a.invalid;branch=z9hG4bK1\n"
                                 "From: <sip:alice@example.com>;tag=1\n"
                                 "To: <sip:bob@example.com>\n"
                                 "Call-ID: c1\n"
                                 "CSeq: 1 INVITE\n");
    const int n = 100000;
    QTest::newRow("empty") << QByteArray() << kDropped;
    QTest::newRow("keep-alive") << QByteArray("\r\n\r\n") << kDropped;
    QTest::newRow("too large") << QByteArray(int(SipParser::kMaxMessageSize) + 1, 'A') << kDropped;
    QTest::newRow("quotes") << head + "Contact: " + QByteArray(n, '"') + "\r\n\r\n" << 400;
    QTest::newRow("angles") << head + "Contact: " + QByteArray(n, '<') + "\r\n\r\n" << 400;
    QTest::newRow("commas") << head + "Route: " + QByteArray(n, ',') + "\r\n\r\n" << 400;
    QTest::newRow("semicolons") << head + "Contact: <sip:a@b>" + QByteArray(n, ';') + "\r\n\r\n" << 400;
    QTest::newRow("params") << head + "Contact: <sip:a@b>" + QByteArray("; x=1").repeated(n / 5) + "\r\n\r\n" << kAccepted;
    QTest::newRow("folds") << head + "Subject: a" + QByteArray("\r\n b").repeated(n / 3) + "\r\n\r\n" << kAccepted;
    QTest::newRow("many Vias") << head + QByteArray("Via: SIP/2.0/WSS a.invalid\r\n").repeated(4000) + "\r\n" << kAccepted;
    QTest::newRow("many contacts") << head + "Contact: " + QByteArray("<sip:a@b>,").repeated(n / 10) + "<sip:a@b>\r\n\r\n" << kAccepted;
    QTest::newRow("backslashes") << head + "To: \"" + QByteArray(n, '\\') + "\r\n\r\n" << 400;
    QTest::newRow("only LFs in a header") << head + QByteArray(n, '\n') << kAccepted;
    QTest::newRow("no colon") << head + QByteArray(n, 'a') + "\r\n\r\n" << 400;
}

void TestSipParser::pathologicalInputsStayBounded()
{
    QFETCH(QByteArray, input);
    QFETCH(int, expected);
    QElapsedTimer timer;
    timer.start();
    const ParseResult r = SipParser::parse(view(input));
    QVERIFY2(outcome(r) == expected, qPrintable(QStringLiteral("got %1 (%2)").arg(outcome(r)).arg(QString::fromStdString(r.reason()))));
    if (r.ok()) {
        (void)r.message().contacts();
        (void)r.message().vias();
    }
    // Linear work: a few milliseconds in an optimised build; generous for
    // debug and sanitizer builds on a shared machine.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_GUILESS_MAIN(TestSipParser)
#include "tst_sipparser.moc"
