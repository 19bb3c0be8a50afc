/*
 * Implements Digest authentication for SIP (MD5, SHA-256 and their -sess forms, qop auth and
 * auth-int) on OpenSSL hashes. parseAuthParams splits a challenge header into its scheme and
 * parameters. parseDigestChallenge validates a Digest challenge, and chooseDigestChallenge picks
 * the strongest supported one. digestAuthorization computes the response hash and formats the
 * Authorization value. Authenticator keeps one slot for server (401) and one for proxy (407)
 * challenges: respond() turns a challenge into the retry's headers, authorize() signs new requests
 * from known challenges, and accepted() and reset() move the slots' state along.
 */
#include "sip/digest.h"

#include "sip/siptext.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <unordered_set>

namespace tellwick::sip {

namespace {

// libcrypto is shared with Qt's TLS backend, a plug-in that is unloaded
// before the process's exit handlers run. libcrypto's own exit-time cleanup
// would then free data whose destructors lived in that plug-in; the process
// is ending anyway, so it is told not to clean up at exit. This runs when the
// SIP core is loaded, before anything else starts libcrypto.
const bool kCryptoWithoutAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// Erases text that held the password or a hash derived from it.
struct Wiper
{
    // Each Wiper is declared right after the string it guards, so it is destroyed first and erases
    // the bytes before the string frees them.
    std::string &s;
    ~Wiper()
    {
        if (!s.empty())
            OPENSSL_cleanse(s.data(), s.size());
    }
};

bool isSha256(DigestAlgorithm a) { return a == DigestAlgorithm::Sha256 || a == DigestAlgorithm::Sha256Sess; }
bool isSession(DigestAlgorithm a) { return a == DigestAlgorithm::Md5Sess || a == DigestAlgorithm::Sha256Sess; }

// Lower-case hex of the hash of s.
std::string hashHex(DigestAlgorithm algorithm, std::string_view s)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
    unsigned int length = 0;
    // Any algorithm that is not one of the SHA-256 pair hashes with MD5.
    const EVP_MD *type = isSha256(algorithm) ? EVP_sha256() : EVP_md5();
    // An empty result means the hash is unavailable. Callers treat it as failure.
    if (EVP_Digest(s.data(), s.size(), md.data(), &length, type, nullptr) != 1)
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so the byte 0x3a becomes "3a".
        out.push_back(kHex[md[i] >> 4]);
        out.push_back(kHex[md[i] & 0x0f]);
    }
    OPENSSL_cleanse(md.data(), md.size());
    return out;
}

std::optional<DigestAlgorithm> algorithmFromToken(std::string_view token)
{
    // An absent algorithm means MD5. An unknown token gives no value, which leaves the challenge
    // parsed but unusable.
    if (token.empty() || text::equalsIgnoreCase(token, "MD5"))
        return DigestAlgorithm::Md5;
    if (text::equalsIgnoreCase(token, "MD5-sess"))
        return DigestAlgorithm::Md5Sess;
    if (text::equalsIgnoreCase(token, "SHA-256"))
        return DigestAlgorithm::Sha256;
    if (text::equalsIgnoreCase(token, "SHA-256-sess"))
        return DigestAlgorithm::Sha256Sess;
    return std::nullopt;
}

// SHA-256 outranks MD5. The -sess form of each ranks the same as its plain form.
int strength(DigestAlgorithm a) { return isSha256(a) ? 2 : 1; }

std::size_t skipSpace(std::string_view s, std::size_t i)
{
    while (i < s.size() && text::isWhitespace(s[i]))
        ++i;
    return i;
}

std::size_t tokenEnd(std::string_view s, std::size_t i)
{
    while (i < s.size() && text::isTokenChar(s[i]))
        ++i;
    return i;
}

} // namespace

std::string_view digestAlgorithmName(DigestAlgorithm algorithm)
{
    switch (algorithm) {
    case DigestAlgorithm::Md5:
        return "MD5";
    case DigestAlgorithm::Md5Sess:
        return "MD5-sess";
    case DigestAlgorithm::Sha256:
        return "SHA-256";
    case DigestAlgorithm::Sha256Sess:
        return "SHA-256-sess";
    }
    return "MD5";
}

const std::string *AuthParams::find(std::string_view name) const
{
    for (const auto &[n, v] : params)
        if (text::equalsIgnoreCase(n, name))
            return &v;
    return nullptr;
}

std::optional<AuthParams> parseAuthParams(std::string_view value)
{
    AuthParams out;
    std::size_t i = skipSpace(value, 0);
    const std::size_t schemeEnd = tokenEnd(value, i);
    if (schemeEnd == i)
        return std::nullopt;
    out.scheme = std::string(value.substr(i, schemeEnd - i));
    i = schemeEnd;
    // The scheme must be followed by whitespace or the end, so "Digest,realm=x" fails.
    if (i < value.size() && !text::isWhitespace(value[i]))
        return std::nullopt;

    while (true) {
        // Empty list elements ("a=1, , b=2") are allowed and skipped.
        i = skipSpace(value, i);
        while (i < value.size() && value[i] == ',')
            i = skipSpace(value, i + 1);
        if (i >= value.size())
            break;

        const std::size_t nameEnd = tokenEnd(value, i);
        if (nameEnd == i)
            return std::nullopt;
        std::string name(value.substr(i, nameEnd - i));
        i = skipSpace(value, nameEnd);
        // Every element needs "name=value": a bare "realm" fails the whole header.
        if (i >= value.size() || value[i] != '=')
            return std::nullopt;
        i = skipSpace(value, i + 1);
        if (i >= value.size())
            return std::nullopt;

        std::string v;
        if (value[i] == '"') {
            // A length of 0 means the quoted string is not properly closed.
            const std::size_t length = text::quotedLength(value.substr(i));
            if (length == 0)
                return std::nullopt;
            auto unquoted = text::unquote(value.substr(i, length));
            if (!unquoted)
                return std::nullopt;
            v = std::move(*unquoted);
            i += length;
        } else {
            // Tokens, plus the '/', ':' and '=' some servers leave unquoted
            // in nonces and opaque values.
            const std::size_t start = i;
            // An unquoted value runs up to a comma, a quote or whitespace.
            while (i < value.size() && value[i] != ',' && value[i] != '"' && !text::isWhitespace(value[i]))
                ++i;
            v = std::string(value.substr(start, i - start));
        }
        out.params.emplace_back(std::move(name), std::move(v));

        i = skipSpace(value, i);
        // After a value only a comma or the end may follow, so "a=1 b=2" fails.
        if (i < value.size() && value[i] != ',')
            return std::nullopt;
    }
    return out;
}

std::optional<DigestChallenge> parseDigestChallenge(std::string_view value)
{
    const auto parsed = parseAuthParams(value);
    if (!parsed || !text::equalsIgnoreCase(parsed->scheme, "Digest"))
        return std::nullopt;
    // A repeated parameter makes the challenge ambiguous. One pass over the
    // names, so that a challenge as long as a message may be costs no more
    // than reading it.
    std::unordered_set<std::string> seen;
    seen.reserve(parsed->params.size());
    // Names are compared lower-cased, so "Realm" and "realm" count as a repeat.
    for (const auto &[name, value] : parsed->params)
        if (!seen.insert(text::toLower(name)).second)
            return std::nullopt;

    DigestChallenge c;
    const std::string *realm = parsed->find("realm");
    const std::string *nonce = parsed->find("nonce");
    // The realm must be present but may be empty; the nonce must not be empty.
    if (!realm || !nonce || nonce->empty())
        return std::nullopt;
    c.realm = *realm;
    c.nonce = *nonce;
    if (const std::string *opaque = parsed->find("opaque"))
        c.opaque = *opaque;
    if (const std::string *algorithm = parsed->find("algorithm")) {
        // An empty algorithm rejects the challenge. An unknown one keeps its token for respond()
        // to report.
        if (algorithm->empty())
            return std::nullopt;
        c.algorithmToken = *algorithm;
        c.algorithm = algorithmFromToken(*algorithm);
    }
    if (const std::string *stale = parsed->find("stale"))
        c.stale = text::equalsIgnoreCase(*stale, "true");
    if (const std::string *qop = parsed->find("qop")) {
        // The qop list is split on commas and each option trimmed: "auth-int, auth" sets both
        // flags, and unknown options are ignored.
        std::string_view rest = *qop;
        while (!rest.empty()) {
            const std::size_t comma = rest.find(',');
            const std::string_view option = text::trim(rest.substr(0, comma));
            if (text::equalsIgnoreCase(option, "auth"))
                c.qopAuth = true;
            else if (text::equalsIgnoreCase(option, "auth-int"))
                c.qopAuthInt = true;
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return c;
}

std::optional<DigestChallenge> chooseDigestChallenge(const std::vector<std::string_view> &values)
{
    std::optional<DigestChallenge> best;
    for (std::string_view v : values) {
        auto c = parseDigestChallenge(v);
        // Challenges with an unsupported algorithm are passed over. On equal strength the earlier
        // header is kept.
        if (!c || !c->algorithm)
            continue;
        if (!best || strength(*c->algorithm) > strength(*best->algorithm))
            best = std::move(c);
    }
    return best;
}

std::optional<std::string> digestAuthorization(const DigestChallenge &challenge,
                                               const DigestCredentials &credentials, const DigestRequest &request)
{
    if (!challenge.algorithm)
        return std::nullopt;
    const DigestAlgorithm algorithm = *challenge.algorithm;
    const auto H = [algorithm](std::string_view s) { return hashHex(algorithm, s); };

    std::string_view qop;
    // When both are offered, plain auth is chosen, so the body is hashed only when auth-int is the
    // only option.
    if (challenge.qopAuth)
        qop = "auth";
    else if (challenge.qopAuthInt)
        qop = "auth-int";
    // A cnonce goes out whenever qop is used or the algorithm is a -sess one, since both fold it
    // into the hash.
    const bool withCnonce = !qop.empty() || isSession(algorithm);

    std::string secret;
    const Wiper wipeSecret{secret};
    // HA1 = H(username:realm:password).
    secret.reserve(credentials.username.size() + challenge.realm.size() + credentials.password.size() + 2);
    secret += credentials.username;
    secret += ':';
    secret += challenge.realm;
    secret += ':';
    secret += credentials.password;
    std::string ha1 = H(secret);
    const Wiper wipeHa1{ha1};
    if (ha1.empty())
        return std::nullopt; // the hash is unavailable (a FIPS-only libcrypto has no MD5)
    // The -sess forms rehash as H(HA1:nonce:cnonce). The first HA1 is erased before it is
    // replaced.
    if (isSession(algorithm)) {
        std::string base = ha1 + ':' + challenge.nonce + ':' + std::string(request.cnonce);
        const Wiper wipeBase{base};
        OPENSSL_cleanse(ha1.data(), ha1.size());
        ha1 = H(base);
    }

    // HA2 = H(method:uri), with ":" plus H(body) added under auth-int.
    std::string a2 = std::string(request.method) + ':' + std::string(request.uri);
    if (qop == "auth-int")
        a2 += ':' + H(request.body);
    const std::string ha2 = H(a2);

    std::array<char, 9> nc{};
    // The nonce count is 8 lower-case hex digits: 1 gives "00000001" and 255 gives "000000ff".
    std::snprintf(nc.data(), nc.size(), "%08x", static_cast<unsigned>(request.nonceCount));

    std::string material;
    const Wiper wipeMaterial{material};
    material.reserve(ha1.size() + challenge.nonce.size() + request.cnonce.size() + ha2.size() + 32);
    material += ha1;
    material += ':';
    material += challenge.nonce;
    material += ':';
    // With qop, response = H(HA1:nonce:nc:cnonce:qop:HA2). Without it, H(HA1:nonce:HA2).
    if (!qop.empty()) {
        material += nc.data();
        material += ':';
        material += request.cnonce;
        material += ':';
        material += qop;
        material += ':';
    }
    material += ha2;
    const std::string response = H(material);

    std::string out = "Digest username=" + text::quote(credentials.username);
    out += ", realm=" + text::quote(challenge.realm);
    out += ", nonce=" + text::quote(challenge.nonce);
    out += ", uri=" + text::quote(request.uri);
    out += ", response=" + text::quote(response);
    // The algorithm is echoed only if the challenge named one, and then in its canonical spelling:
    // "sha-256" goes back as "SHA-256".
    if (!challenge.algorithmToken.empty()) {
        out += ", algorithm=";
        out += digestAlgorithmName(algorithm);
    }
    if (withCnonce)
        out += ", cnonce=" + text::quote(request.cnonce);
    if (challenge.opaque)
        out += ", opaque=" + text::quote(*challenge.opaque);
    if (!qop.empty()) {
        out += ", qop=";
        out += qop;
        out += ", nc=";
        out += nc.data();
    }
    return out;
}

Authenticator::Authenticator(DigestCredentials credentials, CnonceGenerator cnonce)
    : m_credentials(std::move(credentials))
    , m_cnonce(std::move(cnonce))
{
}

std::optional<SipHeader> Authenticator::header(Slot &slot, bool proxy, std::string_view method,
                                               std::string_view uri, std::string_view body)
{
    if (!slot.challenge || !m_cnonce)
        return std::nullopt;
    const std::string cnonce = m_cnonce();
    // The count rises before use, so the first request under a new nonce sends 1. Each call draws
    // a fresh cnonce.
    DigestRequest request{method, uri, body, cnonce, ++slot.nonceCount};
    auto value = digestAuthorization(*slot.challenge, m_credentials, request);
    if (!value)
        return std::nullopt;
    return SipHeader{proxy ? "Proxy-Authorization" : "Authorization", std::move(*value)};
}

Authenticator::Result Authenticator::respond(const SipMessage &response, std::string_view method,
                                             std::string_view uri, std::string_view body)
{
    Result result;
    const int status = response.statusCode();
    if (!response.isResponse() || (status != 401 && status != 407)) {
        result.failure = "response " + std::to_string(status) + " is not an authentication challenge";
        return result;
    }
    const bool proxy = status == 407;
    const std::string_view challengeName = proxy ? "Proxy-Authenticate" : "WWW-Authenticate";
    const std::vector<std::string_view> values = response.headerValues(challengeName);

    auto challenge = chooseDigestChallenge(values);
    // A Digest challenge with an unknown algorithm gets its own message; anything else is "no
    // usable challenge".
    if (!challenge) {
        for (std::string_view v : values) {
            const auto c = parseDigestChallenge(v);
            if (c && !c->algorithm) {
                result.failure = "unsupported digest algorithm \"" + c->algorithmToken + "\"";
                return result;
            }
        }
        result.failure = "no usable Digest challenge in the " + std::to_string(status) + " response";
        return result;
    }

    if (!m_cnonce) {
        result.failure = "no client nonce source";
        return result;
    }

    Slot &slot = proxy ? m_proxy : m_www;
    // A new challenge after we already answered means the credentials were refused, unless the
    // nonce is stale. One stale retry is allowed per slot until accepted() clears it.
    if (slot.sent == Sent::Answer) {
        if (!challenge->stale) {
            result.failure = "credentials refused for realm \"" + challenge->realm + "\"";
            return result;
        }
        if (slot.staleRetried) {
            result.failure = "nonce reported stale again for realm \"" + challenge->realm + "\"";
            return result;
        }
        slot.staleRetried = true;
    }
    // The count restarts only for a new nonce; the same nonce keeps counting.
    if (!slot.challenge || slot.challenge->nonce != challenge->nonce)
        slot.nonceCount = 0;
    slot.challenge = std::move(*challenge);
    slot.sent = Sent::Answer;
    // Headers are built for both slots, proxy first, so the retry also answers an earlier
    // challenge of the other kind. Only a failure in the slot just challenged fails the whole
    // result; the other slot is simply left out.
    for (bool isProxy : {true, false}) {
        Slot &s = isProxy ? m_proxy : m_www;
        if (auto h = header(s, isProxy, method, uri, body)) {
            result.headers.push_back(std::move(*h));
        } else if (&s == &slot) {
            result.headers.clear();
            result.failure = "digest algorithm " + std::string(digestAlgorithmName(*slot.challenge->algorithm))
                + " is not available";
            return result;
        }
    }
    return result;
}

std::vector<SipHeader> Authenticator::authorize(std::string_view method, std::string_view uri,
                                                std::string_view body)
{
    std::vector<SipHeader> out;
    for (bool isProxy : {true, false}) {
        Slot &s = isProxy ? m_proxy : m_www;
        if (auto h = header(s, isProxy, method, uri, body)) {
            // Marked Known rather than Answer, so a later challenge after these headers is not
            // read as a refusal.
            s.sent = Sent::Known;
            out.push_back(std::move(*h));
        }
    }
    return out;
}

void Authenticator::accepted()
{
    // Success turns an answered challenge into a known one and allows a new stale retry.
    for (Slot *s : {&m_www, &m_proxy}) {
        if (s->sent == Sent::Answer)
            s->sent = Sent::Known;
        s->staleRetried = false;
    }
}

void Authenticator::reset()
{
    m_www = {};
    m_proxy = {};
}

void Authenticator::setCredentials(DigestCredentials credentials)
{
    m_credentials = std::move(credentials);
    // New credentials drop every stored challenge and nonce count.
    reset();
}

} // namespace tellwick::sip
