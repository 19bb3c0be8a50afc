// Digest authentication: challenge parsing, the answers of RFC 2617,
// RFC 7616 and RFC 8760, and the retry rules of the Authenticator.

#include "sip/digest.h"

#include <QtTest>

using namespace tellwick::sip;

namespace {

// The RFC 7616 section 3.9.1 challenges, as two header lines.
const char *const kRfc7616Sha256 =
    "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=SHA-256, "
    "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
    "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";
const char *const kRfc7616Md5 =
    "Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
    "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
    "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"";

// Looks up one parameter of a parsed Authorization value and returns "-" when `find` gives null,
// so that absence can be compared as a string next to present values.
QString param(const AuthParams &p, const char *name)
{
    const std::string *v = p.find(name);
    return v ? QString::fromStdString(*v) : QStringLiteral("-");
}

// Builds a challenge response with one header line per entry of `challenges`. A 407 gets
// Proxy-Authenticate and its reason phrase, and every other status gets WWW-Authenticate and
// "Unauthorized". An empty list gives a response with no challenge at all, which the failure rows
// rely on.
SipMessage challengeResponse(int status, const QStringList &challenges)
{
    SipMessage m = SipMessage::response(status, status == 407 ? "Proxy Authentication Required" : "Unauthorized");
    for (const QString &c : challenges)
        m.addHeader(status == 407 ? "Proxy-Authenticate" : "WWW-Authenticate", c.toStdString());
    return m;
}

// Builds a challenge with realm sip.example.net and qop "auth". For example, sipChallenge("n2",
// true, "SHA-256") gives Digest realm="sip.example.net", nonce="n2", algorithm=SHA-256,
// qop="auth", stale=TRUE. The realm must stay in step with the realm used to compute the secrets
// in passwordNeverInText.
QString sipChallenge(const QString &nonce, bool stale = false, const QString &algorithm = QStringLiteral("MD5"))
{
    return QStringLiteral("Digest realm=\"sip.example.net\", nonce=\"%1\", algorithm=%2, qop=\"auth\"%3")
        .arg(nonce, algorithm, stale ? QStringLiteral(", stale=TRUE") : QString());
}

} // namespace

// Data-driven Qt test: each slot ending in _data fills rows that the slot of the same name then
// runs once per row.
class TestDigest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void challenges_data();
    void challenges();
    void strongestChallenge_data();
    void strongestChallenge();
    void quotedUsernameRoundTrips();
    void nonceCount();
    void retries_data();
    void retries();
    void failures_data();
    void failures();
    void passwordNeverInText();
};

// Known-answer rows. Each row gives a challenge, the request and credentials, the client nonce and
// count, and the expected response hash together with the qop that should be echoed.
void TestDigest::answers_data()
{
    QTest::addColumn<QString>("challenge");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("cnonce");
    QTest::addColumn<int>("nonceCount");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("qop"); // "-" for the RFC 2069 form
    QTest::addColumn<QString>("response");

    // This password spells "Of" with a capital O, unlike the RFC 7616 rows. The expected hash
    // depends on the exact bytes, so each spelling must stay as written.
    QTest::newRow("RFC 2617 section 3.5")
        << "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""
        << "GET" << "/dir/index.html" << "Mufasa" << "Circle Of Life" << "0a4f113b" << 1 << "" << "auth"
        << "6629fae49393a05397450978507c4ef1";
    // Same nonce, opaque, credentials and client nonce as the SHA-256 row below; only the
    // algorithm differs, so the expected answer is 32 hex digits here and 64 there.
    QTest::newRow("RFC 7616 section 3.9.1, MD5")
        << kRfc7616Md5 << "GET" << "/dir/index.html" << "Mufasa" << "Circle of Life"
        << "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ" << 1 << "" << "auth" << "8ca523f5e9506fed4657c9700eebdbec";
    QTest::newRow("RFC 7616 section 3.9.1, SHA-256")
        << kRfc7616Sha256 << "GET" << "/dir/index.html" << "Mufasa" << "Circle of Life"
        << "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ" << 1 << "" << "auth"
        << "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1";
    // The challenge offers no qop, so the answer must carry no qop, nc or cnonce even though a
    // client nonce and count are supplied. answers() checks all three are absent.
    QTest::newRow("RFC 2069 form without qop")
        << "Digest realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\""
        << "GET" << "/dir/index.html" << "Mufasa" << "Circle Of Life" << "0a4f113b" << 1 << "" << "-"
        << "670fd8c2df070c60b045671b8b24ff02";

    // Expected values computed independently from the RFC 2617 / RFC 7616 formulas.
    const QString sip = QStringLiteral("Digest realm=\"sip.example.net\", nonce=\"abc123\", algorithm=%1, qop=%2");
    // With a -sess algorithm the client nonce enters the first hash, so changing "c0ffee" changes
    // the expected value.
    QTest::newRow("MD5-sess") << sip.arg("MD5-sess", "\"auth\"") << "REGISTER" << "sip:sip.example.net" << "alice"
                              << "s3cr3t" << "c0ffee" << 1 << "" << "auth" << "49a210804d302b22f41bf9672af0534b";
    QTest::newRow("SHA-256-sess") << sip.arg("SHA-256-sess", "\"auth\"") << "REGISTER" << "sip:sip.example.net"
                                  << "alice" << "s3cr3t" << "c0ffee" << 1 << "" << "auth"
                                  << "3625ea5098812af6553c54fb3546b8f4a24a59449e1cd8814e0dd3a721c856a4";
    // Only auth-int is offered, so the body "Hello, Bob" is hashed into the answer.
    QTest::newRow("auth-int only, with a body")
        << sip.arg("SHA-256", "\"auth-int\"") << "MESSAGE" << "sip:bob@example.net" << "alice" << "s3cr3t"
        << "c0ffee" << 1 << "Hello, Bob" << "auth-int"
        << "c691b4d6ccbd87d1838b6a1c12c5689b5a27257d715e5f5f5d864bbec98e6259";
    // The qop is an unquoted token and the algorithm is spelled "md5" in lower case; both must
    // still be accepted. The URI keeps its ";transport=ws" and must be echoed verbatim.
    QTest::newRow("auth-int only, empty body, URI with parameters")
        << sip.arg("md5", "auth-int") << "INVITE" << "sip:bob@example.net;transport=ws" << "alice" << "s3cr3t"
        << "c0ffee" << 1 << "" << "auth-int" << "d094ec95a0c7404a5ba69549a533bdf4";
    // Count 7 is sent as nc=00000007 and enters the hash as that text.
    QTest::newRow("nonce count 7") << sip.arg("MD5", "\"auth\"") << "REGISTER" << "sip:sip.example.net" << "alice"
                                   << "s3cr3t" << "c0ffee" << 7 << "" << "auth" << "757c74350c72ac88462c28e1afc3bdd9";
    // Count 10 must appear as 0000000a, not 00000010, so this row tells hex from decimal
    // formatting.
    QTest::newRow("nonce count 10 in hex") << sip.arg("MD5", "\"auth\"") << "REGISTER" << "sip:sip.example.net"
                                           << "alice" << "s3cr3t" << "c0ffee" << 10 << "" << "auth"
                                           << "7de5c2ded8d249f02d991652ab4f7b22";
}

// Computes the Authorization value for each row, parses it back and checks every parameter, not
// just the response hash.
void TestDigest::answers()
{
    QFETCH(QString, challenge);
    QFETCH(QString, method);
    QFETCH(QString, uri);
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, cnonce);
    QFETCH(int, nonceCount);
    QFETCH(QString, body);
    QFETCH(QString, qop);
    QFETCH(QString, response);

    // Every row's challenge must parse; the unsupported and malformed cases live in the challenges
    // rows.
    const auto c = parseDigestChallenge(challenge.toStdString());
    QVERIFY(c);
    const std::string m = method.toStdString(), u = uri.toStdString(), b = body.toStdString(),
                      cn = cnonce.toStdString();
    // The count column is an int, converted here to the unsigned 32-bit count the request carries.
    const DigestRequest request{m, u, b, cn, std::uint32_t(nonceCount)};
    const auto value = digestAuthorization(*c, {username.toStdString(), password.toStdString()}, request);
    QVERIFY(value);

    // Parsing the produced value proves it is well-formed on the wire; when it is not, QVERIFY2
    // prints the raw value.
    const auto p = parseAuthParams(*value);
    QVERIFY2(p, value->c_str());
    QCOMPARE(QString::fromStdString(p->scheme), QStringLiteral("Digest"));
    QCOMPARE(param(*p, "response"), response);
    QCOMPARE(param(*p, "username"), username);
    QCOMPARE(param(*p, "realm"), QString::fromStdString(c->realm));
    QCOMPARE(param(*p, "nonce"), QString::fromStdString(c->nonce));
    QCOMPARE(param(*p, "uri"), uri);
    // The opaque value is echoed only when the challenge had one; the RFC 2617 and RFC 7616 rows
    // have one, the SIP rows do not.
    QCOMPARE(param(*p, "opaque"), c->opaque ? QString::fromStdString(*c->opaque) : QStringLiteral("-"));
    // The algorithm is echoed when the challenge named one, in its canonical spelling.
    QCOMPARE(param(*p, "algorithm"), c->algorithmToken.empty()
                                         ? QStringLiteral("-")
                                         : QString::fromLatin1(digestAlgorithmName(*c->algorithm).data()));
    // When both auth and auth-int are offered, as in the RFC rows, the expected qop is "auth".
    QCOMPARE(param(*p, "qop"), qop);
    if (qop == QLatin1String("-")) {
        QCOMPARE(param(*p, "nc"), QStringLiteral("-"));
        QCOMPARE(param(*p, "cnonce"), QStringLiteral("-"));
    } else {
        // Eight zero-padded lower-case hex digits: count 1 gives 00000001 and count 10 gives
        // 0000000a.
        QCOMPARE(param(*p, "nc"), QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0')));
        QCOMPARE(param(*p, "cnonce"), cnonce);
    }
    // qop and nc are tokens on the wire, never quoted.
    QVERIFY(value->find("qop=\"") == std::string::npos);
    QVERIFY(value->find("nc=\"") == std::string::npos);
}

// Parser rows. Valid rows list the fields expected after parsing; a missing algorithm parameter is
// expected to read as MD5, as the "minimal" row shows.
void TestDigest::challenges_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("nonce");
    QTest::addColumn<QString>("opaque"); // "-" when absent
    QTest::addColumn<int>("algorithm"); // -1 when unsupported
    QTest::addColumn<bool>("auth");
    QTest::addColumn<bool>("authInt");
    QTest::addColumn<bool>("stale");

    // The enum values are compared as ints so that -1 can stand for a challenge whose algorithm is
    // not supported.
    const int md5 = int(DigestAlgorithm::Md5), md5s = int(DigestAlgorithm::Md5Sess),
              sha = int(DigestAlgorithm::Sha256), shas = int(DigestAlgorithm::Sha256Sess);
    // No algorithm gives MD5, no qop leaves both qop flags false, and no stale leaves stale false.
    QTest::newRow("minimal") << "Digest realm=\"r\", nonce=\"n\"" << true << "r" << "n" << "-" << md5 << false
                             << false << false;
    QTest::newRow("Kamailio") << "Digest realm=\"tellwick.test\", nonce=\"Y8nG3mPJ2/x+Qk1Hc0a/7E3bF5YcmFs=\", "
                                 "qop=\"auth\", algorithm=MD5"
                              << true << "tellwick.test" << "Y8nG3mPJ2/x+Qk1Hc0a/7E3bF5YcmFs=" << "-" << md5
                              << true << false << false;
    // Scheme, parameter names, the algorithm value and qop tokens are all matched without regard
    // to case, and parameters may come in any order.
    QTest::newRow("order and case") << "dIgEsT NONCE=\"n\",ALGORITHM=sha-256, Realm=\"r\", QOP=\"AUTH-INT,Auth\""
                                    << true << "r" << "n" << "-" << sha << true << true << false;
    QTest::newRow("no spaces after commas") << "Digest realm=\"r\",nonce=\"n\",opaque=\"o\",qop=\"auth\""
                                            << true << "r" << "n" << "o" << md5 << true << false << false;
    // Whitespace around "=" and "," is allowed, and an unquoted lower-case "true" still sets
    // stale.
    QTest::newRow("spaces around =") << "Digest realm = \"r\" , nonce =\"n\",  stale= true"
                                     << true << "r" << "n" << "-" << md5 << false << false << true;
    // Tabs count as whitespace between the scheme and the parameters.
    QTest::newRow("folded-line tabs") << "Digest\trealm=\"r\",\tnonce=\"n\"" << true << "r" << "n" << "-" << md5
                                      << false << false << false;
    // Empty list elements, including a trailing comma, are skipped rather than rejected.
    QTest::newRow("empty list elements") << "Digest realm=\"r\",, nonce=\"n\"," << true << "r" << "n" << "-" << md5
                                         << false << false << false;
    // In C++ source `\\\"` is a backslash and a quote on the wire, so the realm reads a \"quoted\"
    // realm there and parses to a "quoted" realm. Likewise the nonce n\\1 on the wire parses to
    // n\1. Commas and "=" inside quotes stay part of the value.
    QTest::newRow("escapes and commas in quotes")
        << "Digest realm=\"a \\\"quoted\\\" realm, with comma\", nonce=\"n\\\\1\", opaque=\"x=y,z\""
        << true << "a \"quoted\" realm, with comma" << "n\\1" << "x=y,z" << md5 << false << false << false;
    // An empty realm is valid, while an empty nonce is rejected among the invalid rows.
    QTest::newRow("empty realm") << "Digest realm=\"\", nonce=\"n\"" << true << "" << "n" << "-" << md5 << false
                                 << false << false;
    // Nonce and qop may be bare tokens, and "/" and "=" are kept as part of the token.
    QTest::newRow("unquoted nonce and qop") << "Digest realm=\"r\", nonce=abc/def=, qop=auth" << true << "r"
                                            << "abc/def=" << "-" << md5 << true << false << false;
    QTest::newRow("stale TRUE") << "Digest realm=\"r\", nonce=\"n\", stale=TRUE" << true << "r" << "n" << "-" << md5
                                << false << false << true;
    // A quoted "true" sets stale as well as the bare token does.
    QTest::newRow("stale quoted") << "Digest realm=\"r\", nonce=\"n\", stale=\"true\"" << true << "r" << "n" << "-"
                                  << md5 << false << false << true;
    QTest::newRow("stale false") << "Digest realm=\"r\", nonce=\"n\", stale=FALSE" << true << "r" << "n" << "-"
                                 << md5 << false << false << false;
    // The -sess value is matched case-insensitively too: SHA-256-SESS parses the same as
    // SHA-256-sess.
    QTest::newRow("MD5-sess") << "Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess" << true << "r" << "n" << "-"
                              << md5s << false << false << false;
    QTest::newRow("SHA-256-sess") << "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256-SESS" << true << "r" << "n"
                                  << "-" << shas << false << false << false;
    QTest::newRow("quoted algorithm") << "Digest realm=\"r\", nonce=\"n\", algorithm=\"SHA-256\"" << true << "r"
                                      << "n" << "-" << sha << false << false << false;
    // An unsupported algorithm still yields a valid challenge with no algorithm set (-1 here).
    // Turning it down is left to the Authenticator, whose failure message the failures rows check.
    QTest::newRow("unsupported algorithm") << "Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256" << true
                                           << "r" << "n" << "-" << -1 << false << false << false;
    // A qop list holding only an unknown value is accepted, with both qop flags left false.
    QTest::newRow("unknown qop only") << "Digest realm=\"r\", nonce=\"n\", qop=\"auth-conf\"" << true << "r" << "n"
                                      << "-" << md5 << false << false << false;
    // Unknown parameters, including domain, charset and userhash, are skipped without affecting
    // the fields that are read.
    QTest::newRow("unknown parameters ignored")
        << "Digest domain=\"sip:a.example sip:b.example\", realm=\"r\", charset=UTF-8, userhash=false, nonce=\"n\", "
           "x-extension=\"v\""
        << true << "r" << "n" << "-" << md5 << false << false << false;

    // Invalid rows only assert that parsing fails; the other columns are placeholders that
    // challenges() never reads.
    const auto invalid = [](const char *name, const char *value) {
        QTest::newRow(name) << value << false << "" << "" << "-" << 0 << false << false << false;
    };
    invalid("Basic scheme", "Basic realm=\"r\"");
    invalid("Bearer scheme", "Bearer realm=\"r\", nonce=\"n\"");
    invalid("scheme only", "Digest");
    invalid("no realm", "Digest nonce=\"n\"");
    invalid("no nonce", "Digest realm=\"r\"");
    // An empty nonce is rejected even though an empty realm is not.
    invalid("empty nonce", "Digest realm=\"r\", nonce=\"\"");
    // An empty algorithm is rejected, while an unknown one is only marked unsupported.
    invalid("empty algorithm", "Digest realm=\"r\", nonce=\"n\", algorithm=\"\"");
    // A parameter given twice makes the whole challenge invalid rather than letting one value win.
    invalid("repeated parameter", "Digest realm=\"r\", nonce=\"n\", nonce=\"m\"");
    invalid("unterminated quote", "Digest realm=\"r, nonce=\"n");
    invalid("missing comma", "Digest realm=\"r\" nonce=\"n\"");
    // A bare name with no "=" and no value is rejected.
    invalid("parameter without value", "Digest realm=\"r\", nonce=\"n\", stale");
    // The scheme must be followed by whitespace; a comma straight after it is rejected.
    invalid("no space after scheme", "Digest,realm=\"r\", nonce=\"n\"");
    invalid("empty", "");

    // A challenge as long as a message may be, and then some: its parameters
    // are checked for repeats in one pass (pairwise, these rows would take
    // hours).
    QString many = QStringLiteral("Digest realm=\"r\", nonce=\"n\"");
    // Appends x0=1 through x299999=1, all unknown names, after the required realm and nonce.
    for (int i = 0; i < 300000; ++i)
        many += QStringLiteral(", x%1=1").arg(i);
    QTest::newRow("300,000 unknown parameters") << many << true << "r" << "n" << "-" << md5 << false << false << false;
    // The repeat is spelled REALM, so duplicates must be found case-insensitively, and it comes
    // last, after all 300,000 unknown names.
    QTest::newRow("a repeat after 300,000 parameters")
        << many + QStringLiteral(", REALM=\"s\"") << false << "" << "" << "-" << 0 << false << false << false;
}

// Checks only validity for invalid rows and every parsed field for valid ones.
void TestDigest::challenges()
{
    QFETCH(QString, value);
    QFETCH(bool, valid);

    const auto c = parseDigestChallenge(value.toStdString());
    QCOMPARE(bool(c), valid);
    // The remaining columns are fetched only for valid rows because the invalid rows carry
    // placeholders.
    if (!valid)
        return;

    QFETCH(QString, realm);
    QFETCH(QString, nonce);
    QFETCH(QString, opaque);
    QFETCH(int, algorithm);
    QFETCH(bool, auth);
    QFETCH(bool, authInt);
    QFETCH(bool, stale);
    QCOMPARE(QString::fromStdString(c->realm), realm);
    QCOMPARE(QString::fromStdString(c->nonce), nonce);
    QCOMPARE(c->opaque ? QString::fromStdString(*c->opaque) : QStringLiteral("-"), opaque);
    QCOMPARE(c->algorithm ? int(*c->algorithm) : -1, algorithm);
    QCOMPARE(c->qopAuth, auth);
    QCOMPARE(c->qopAuthInt, authInt);
    QCOMPARE(c->stale, stale);
}

// Rows list several challenge header values in server order. The nonce column names the challenge
// that should be picked, so each row uses distinct nonces where the choice matters.
void TestDigest::strongestChallenge_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("nonce"); // of the chosen challenge; "-" for none

    // Builds a challenge with realm "r". An empty algorithm string leaves the parameter out so the
    // MD5 default applies.
    const auto ch = [](const char *nonce, const char *algorithm) {
        QString s = QStringLiteral("Digest realm=\"r\", nonce=\"%1\"").arg(QLatin1String(nonce));
        if (*algorithm)
            s += QStringLiteral(", algorithm=%1").arg(QLatin1String(algorithm));
        return s;
    };
    QTest::newRow("RFC 7616 example, SHA-256 first") << QStringList{kRfc7616Sha256, kRfc7616Md5}
                                                      << "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
    // A SHA-256 challenge is picked over MD5 even when it comes second.
    QTest::newRow("SHA-256 after MD5") << QStringList{ch("m", "MD5"), ch("s", "SHA-256")} << "s";
    QTest::newRow("SHA-256 after default MD5") << QStringList{ch("m", ""), ch("s", "SHA-256")} << "s";
    QTest::newRow("SHA-256-sess over MD5") << QStringList{ch("m", "MD5"), ch("s", "SHA-256-sess")} << "s";
    // MD5-sess and MD5 are treated as equals, so the first in server order, nonce "a", wins.
    QTest::newRow("server order among equals") << QStringList{ch("a", "MD5-sess"), ch("b", "MD5")} << "a";
    // Unsupported, non-Digest and malformed challenges are passed over as long as a usable one
    // remains.
    QTest::newRow("unsupported one skipped") << QStringList{ch("x", "SHA-512-256"), ch("m", "MD5")} << "m";
    QTest::newRow("other schemes skipped") << QStringList{"Basic realm=\"r\"", ch("m", "MD5")} << "m";
    QTest::newRow("malformed one skipped") << QStringList{"Digest realm=\"r", ch("m", "")} << "m";
    // When nothing is usable no challenge is chosen, and respond() then fails.
    QTest::newRow("only unsupported") << QStringList{ch("x", "SHA-512-256")} << "-";
    QTest::newRow("none") << QStringList{} << "-";
}

void TestDigest::strongestChallenge()
{
    QFETCH(QStringList, values);
    QFETCH(QString, nonce);

    // `storage` owns the strings and the views point into it, so it must outlive `views` and must
    // not be modified while they exist.
    std::vector<std::string> storage;
    for (const QString &v : values)
        storage.push_back(v.toStdString());
    const std::vector<std::string_view> views(storage.begin(), storage.end());
    const auto c = chooseDigestChallenge(views);
    QCOMPARE(c ? QString::fromStdString(c->nonce) : QStringLiteral("-"), nonce);

    // The same choice through a 401 carrying one challenge per header line.
    Authenticator auth({"alice", "pw"}, [] { return std::string("cn"); });
    // The same list, sent as separate header lines of a 401, must lead respond() to the same
    // challenge.
    const auto result = auth.respond(challengeResponse(401, values), "REGISTER", "sip:r");
    QCOMPARE(result.ok(), nonce != QLatin1String("-"));
    if (result.ok()) {
        // A 401 is answered with exactly one header, carrying the nonce of the chosen challenge.
        QCOMPARE(result.headers.size(), std::size_t(1));
        const auto p = parseAuthParams(result.headers[0].value);
        QVERIFY(p);
        QCOMPARE(param(*p, "nonce"), nonce);
    }
}

// A username, realm and client nonce holding quotes and backslashes must be escaped in the
// produced value so that parsing it returns the original text.
void TestDigest::quotedUsernameRoundTrips()
{
    // Built by hand with no qop, algorithm or opaque, so the answer uses the form without qop.
    DigestChallenge c;
    c.realm = "realm \"with\" \\quotes\\";
    c.nonce = "n";
    const std::string cnonce = "c\"n";
    // Without qop the client nonce, which contains a quote, is never sent; this is why only five
    // parameters come back.
    const auto value =
        digestAuthorization(c, {"al\"ice\\", "pw"}, DigestRequest{"REGISTER", "sip:r", {}, cnonce, 1});
    QVERIFY(value);
    const auto p = parseAuthParams(*value);
    QVERIFY2(p, value->c_str());
    QCOMPARE(param(*p, "username"), QStringLiteral("al\"ice\\"));
    QCOMPARE(param(*p, "realm"), QString::fromStdString(c.realm));
    QCOMPARE(p->params.size(), std::size_t(5)); // username, realm, nonce, uri, response
}

// The cnonce generator numbers each call, so every cnonce shows how many have been drawn: cn1, cn2
// and so on.
void TestDigest::nonceCount()
{
    int generated = 0;
    Authenticator auth({"alice", "pw"}, [&generated] { return "cn" + std::to_string(++generated); });
    // Before any challenge there is nothing to send up front.
    QVERIFY(auth.authorize("REGISTER", "sip:r").empty()); // nothing known yet

    // Reduces one header to "nonce/nc/cnonce". A wrong header count or an unparsable value yields
    // a distinct string, so QCOMPARE shows what went wrong.
    const auto ncOf = [](const std::vector<SipHeader> &headers) {
        if (headers.size() != 1)
            return QStringLiteral("count %1").arg(headers.size());
        const auto p = parseAuthParams(headers[0].value);
        return p ? param(*p, "nonce") + QLatin1Char('/') + param(*p, "nc") + QLatin1Char('/') + param(*p, "cnonce")
                 : QStringLiteral("unparsable");
    };

    // The first answer to nonce n1 uses count 00000001 and draws cn1.
    auto r = auth.respond(challengeResponse(401, {sipChallenge("n1")}), "REGISTER", "sip:r");
    QVERIFY(r.ok());
    QCOMPARE(ncOf(r.headers), QStringLiteral("n1/00000001/cn1"));
    // accepted() lets later authorize() calls send credentials up front from the known nonce.
    auth.accepted();
    // Refreshes reuse the nonce with the count advanced and a fresh cnonce.
    QCOMPARE(ncOf(auth.authorize("REGISTER", "sip:r")), QStringLiteral("n1/00000002/cn2"));
    QCOMPARE(ncOf(auth.authorize("REGISTER", "sip:r")), QStringLiteral("n1/00000003/cn3"));

    // The server re-challenges the same nonce: the count goes on.
    r = auth.respond(challengeResponse(401, {sipChallenge("n1")}), "REGISTER", "sip:r");
    QVERIFY(r.ok());
    // A re-challenge with the same nonce continues the count at 4 and draws cn4.
    QCOMPARE(ncOf(r.headers), QStringLiteral("n1/00000004/cn4"));
    auth.accepted();

    // A new nonce starts again at 1.
    auth.authorize("REGISTER", "sip:r");
    // A stale challenge with the new nonce n2 restarts the count at 00000001.
    r = auth.respond(challengeResponse(401, {sipChallenge("n2", true)}), "REGISTER", "sip:r");
    QVERIFY(r.ok());
    QCOMPARE(ncOf(r.headers), QStringLiteral("n2/00000001/cn6"));
    auth.accepted();
    QCOMPARE(ncOf(auth.authorize("REGISTER", "sip:r")), QStringLiteral("n2/00000002/cn7"));

    // reset() forgets the known nonces, so nothing is sent up front afterwards.
    auth.reset();
    QVERIFY(auth.authorize("REGISTER", "sip:r").empty());
}

void TestDigest::retries_data()
{
    // Steps: "401"/"407" a fresh challenge, "401s"/"407s" the same with
    // stale=true, "ok" the server accepted, "pre" credentials sent from the
    // known nonces. Outcomes, one letter per challenge step: 'a' answered,
    // 'f' gave up.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("outcomes");
    // The number of headers in the result of the last challenge step: 0 when it gave up, 2 when
    // both a proxy and a registrar are being answered.
    QTest::addColumn<int>("headersOnLastAnswer");

    QTest::newRow("answer once") << QStringList{"401"} << "a" << 1;
    // The same nonce challenged again without stale means the credentials were refused, so the
    // second response gives up.
    QTest::newRow("wrong password: refused again") << QStringList{"401", "401"} << "af" << 0;
    QTest::newRow("wrong password at a proxy") << QStringList{"407", "407"} << "af" << 0;
    QTest::newRow("stale retried once") << QStringList{"401", "401s"} << "aa" << 1;
    // After a fresh challenge only one stale retry is answered: 401 a, 401s a, 401s f.
    QTest::newRow("stale twice gives up") << QStringList{"401", "401s", "401s"} << "aaf" << 0;
    QTest::newRow("refused after the stale retry") << QStringList{"401", "401s", "401"} << "aaf" << 0;
    // Both answers are kept, so the retry to the registrar's 401 carries the proxy's header as
    // well as its own.
    QTest::newRow("proxy then registrar") << QStringList{"407", "401"} << "aa" << 2;
    QTest::newRow("proxy then registrar refuses") << QStringList{"407", "401", "401"} << "aaf" << 0;
    // Each "ok" ends the attempt, so every 401 after it is answered as a first challenge.
    QTest::newRow("accepted ends the attempt") << QStringList{"401", "ok", "401", "ok", "401"} << "aaa" << 1;
    // Traced: 401 a, 401s a, then after ok and pre, 401s a, 401s a, 401s f.
    QTest::newRow("stale budget renewed on success")
        << QStringList{"401", "401s", "ok", "pre", "401s", "401s", "401s"} << "aaaaf" << 0;
    // After pre, a plain 401 on the known nonce n1 is answered once; a second one with the same
    // nonce is refused.
    QTest::newRow("known nonce expired without stale") << QStringList{"401", "ok", "pre", "401", "401"} << "aaf" << 0;
    QTest::newRow("known nonce reported stale") << QStringList{"401", "ok", "pre", "401s"} << "aa" << 1;
}

// Replays the steps against one Authenticator and records an outcome letter for each challenge
// step.
void TestDigest::retries()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, outcomes);
    QFETCH(int, headersOnLastAnswer);

    Authenticator auth({"alice", "pw"}, [] { return std::string("cn"); });
    QString got;
    int nonce = 0;
    // `last` holds the result of the latest challenge step; "ok" and "pre" steps leave it
    // unchanged.
    Authenticator::Result last;
    for (const QString &step : steps) {
        if (step == QLatin1String("ok")) {
            auth.accepted();
            continue;
        }
        if (step == QLatin1String("pre")) {
            QVERIFY(!auth.authorize("REGISTER", "sip:r").empty());
            continue;
        }
        // The status comes from the first three characters, so "401s" gives 401, and a trailing
        // 's' marks the step as stale.
        const int status = step.left(3).toInt();
        const bool stale = step.endsWith(QLatin1Char('s'));
        // A stale challenge brings a new nonce; a refusal repeats the last one.
        if (stale || nonce == 0)
            ++nonce;
        last = auth.respond(challengeResponse(status, {sipChallenge(QStringLiteral("n%1").arg(nonce), stale)}),
                            "REGISTER", "sip:r");
        got += last.ok() ? QLatin1Char('a') : QLatin1Char('f');
        // Every refusal must carry a reason text.
        if (!last.ok())
            QVERIFY(!last.failure.empty());
    }
    QCOMPARE(got, outcomes);
    QCOMPARE(int(last.headers.size()), headersOnLastAnswer);
    // With two headers the proxy's answer comes first.
    if (headersOnLastAnswer == 2) {
        QCOMPARE(QString::fromStdString(last.headers[0].name), QStringLiteral("Proxy-Authorization"));
        QCOMPARE(QString::fromStdString(last.headers[1].name), QStringLiteral("Authorization"));
    }
}

// Each row gives the status, the challenge header values and the exact reason text expected.
void TestDigest::failures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("challenges");
    QTest::addColumn<QString>("reason");

    // The reason quotes the algorithm token exactly as the server wrote it.
    QTest::newRow("unsupported algorithm")
        << 401 << QStringList{"Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"}
        << "unsupported digest algorithm \"SHA-512-256\"";
    QTest::newRow("unsupported algorithm at a proxy")
        << 407 << QStringList{"Digest realm=\"r\", nonce=\"n\", algorithm=AKAv1-MD5"}
        << "unsupported digest algorithm \"AKAv1-MD5\"";
    QTest::newRow("Basic only") << 401 << QStringList{"Basic realm=\"r\""}
                                << "no usable Digest challenge in the 401 response";
    // The reason names the status code the challenge came with: 401 or 407.
    QTest::newRow("no challenge header") << 407 << QStringList{} << "no usable Digest challenge in the 407 response";
    // A challenge without a nonce cannot be parsed, so it counts as no usable challenge rather
    // than an unsupported one.
    QTest::newRow("malformed challenge") << 401 << QStringList{"Digest realm=\"r\""}
                                         << "no usable Digest challenge in the 401 response";
    QTest::newRow("not a challenge") << 403 << QStringList{} << "response 403 is not an authentication challenge";
}

// A single respond() call must fail with no headers and the exact reason text.
void TestDigest::failures()
{
    QFETCH(int, status);
    QFETCH(QStringList, challenges);
    QFETCH(QString, reason);

    Authenticator auth({"alice", "pw"}, [] { return std::string("cn"); });
    // For 401 and 407 the challenge response is built as usual; any other status is replaced by a
    // bare response with reason "Forbidden" and no challenge header.
    SipMessage response = challengeResponse(status == 407 ? 407 : 401, challenges);
    if (status != 401 && status != 407)
        response = SipMessage::response(status, "Forbidden");
    const auto result = auth.respond(response, "REGISTER", "sip:r");
    QVERIFY(!result.ok());
    QVERIFY(result.headers.empty());
    QCOMPARE(QString::fromStdString(result.failure), reason);
}

// Runs the Authenticator through answers, failures and up-front sending, then checks that no
// produced text contains the password or the first hash derived from it. The password holds a
// quote, a comma and "realm=" so that any splice of it into a header would be found.
void TestDigest::passwordNeverInText()
{
    const std::string password = "Pa55\"w0rd, realm=\"x\"";
    const std::string user = "alice";
    const std::string realm = "sip.example.net";
    Authenticator auth({user, password}, [] { return std::string("cn"); });

    // user:realm:password, whose MD5 and SHA-256 hex digests are the first hash for the non-sess
    // algorithms in this realm.
    const QByteArray a1 = QByteArray::fromStdString(user + ':' + realm + ':' + password);
    const std::vector<std::string> secrets{
        password,
        QCryptographicHash::hash(a1, QCryptographicHash::Md5).toHex().toStdString(),
        QCryptographicHash::hash(a1, QCryptographicHash::Sha256).toHex().toStdString(),
    };

    std::vector<std::string> produced;
    // Records the failure text, which is empty after a success, and each header as "Name: value".
    const auto collect = [&produced](const Authenticator::Result &r) {
        produced.push_back(r.failure);
        for (const SipHeader &h : r.headers)
            produced.push_back(h.name + ": " + h.value);
    };
    // The steps cover a fresh MD5 challenge, stale SHA-256 and MD5 challenges, a proxy challenge,
    // a second proxy challenge with the same nonce p1 but another algorithm, and an unsupported
    // algorithm.
    collect(auth.respond(challengeResponse(401, {sipChallenge("n1")}), "REGISTER", "sip:r"));
    collect(auth.respond(challengeResponse(401, {sipChallenge("n2", true, "SHA-256")}), "REGISTER", "sip:r"));
    collect(auth.respond(challengeResponse(401, {sipChallenge("n3", true)}), "REGISTER", "sip:r"));
    collect(auth.respond(challengeResponse(407, {sipChallenge("p1", false, "SHA-256")}), "INVITE", "sip:b@r"));
    collect(auth.respond(challengeResponse(407, {sipChallenge("p1")}), "INVITE", "sip:b@r"));
    collect(auth.respond(challengeResponse(401, {sipChallenge("x", false, "SHA-512-256")}), "REGISTER", "sip:r"));
    auth.accepted();
    // Credentials sent up front after acceptance are checked too.
    for (const SipHeader &h : auth.authorize("REGISTER", "sip:r"))
        produced.push_back(h.value);
    DigestChallenge noQop;
    noQop.realm = realm;
    noQop.nonce = "n";
    // The form without qop is produced directly, with an empty client nonce.
    produced.push_back(*digestAuthorization(noQop, {user, password}, DigestRequest{"REGISTER", "sip:r", {}, {}, 1}));

    int answers = 0;
    for (const std::string &text : produced) {
        answers += text.find("response=") != std::string::npos;
        for (const std::string &secret : secrets)
            QVERIFY2(text.find(secret) == std::string::npos, text.c_str());
    }
    // At least five texts must be real answers, so the secret check is not passing on failure
    // messages alone.
    QVERIFY(answers >= 5);
}

QTEST_GUILESS_MAIN(TestDigest)
#include "tst_digest.moc"
