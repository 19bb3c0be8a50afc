#pragma once

#include "sip/sipmessage.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// HTTP Digest authentication as SIP uses it: RFC 2617 (MD5, MD5-sess, qop
// with nc and cnonce, and the RFC 2069 form without qop), RFC 7616
// (SHA-256) and RFC 8760 (SHA-256 in SIP). Pure functions and a small state
// object; no I/O, no clock.
namespace tellwick::sip {

enum class DigestAlgorithm { Md5, Md5Sess, Sha256, Sha256Sess };

// The token as it goes on the wire ("MD5", "SHA-256-sess", ...).
std::string_view digestAlgorithmName(DigestAlgorithm algorithm);

// One Digest challenge from a WWW-Authenticate or Proxy-Authenticate value.
struct DigestChallenge
{
    std::string realm;
    std::string nonce;
    std::optional<std::string> opaque;
    // The algorithm token exactly as received; empty when the challenge named
    // none (then it is MD5 and the answer names none either).
    std::string algorithmToken;
    // nullopt when algorithmToken names an algorithm we do not implement.
    std::optional<DigestAlgorithm> algorithm = DigestAlgorithm::Md5;
    bool qopAuth = false;
    bool qopAuthInt = false;
    bool stale = false;
};

// Splits "Scheme name=value, name="quoted", ..." into the scheme and its
// parameters (names as received, quoted values unquoted, LWS around ',' and
// '=' allowed, empty list elements skipped). nullopt when malformed.
struct AuthParams
{
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> params;

    // Value of the parameter (name compared case-insensitively).
    const std::string *find(std::string_view name) const;
};
std::optional<AuthParams> parseAuthParams(std::string_view value);

// Parses one challenge header value. nullopt when it is not a well-formed
// Digest challenge (other schemes, missing realm or nonce, repeated
// parameters). Unknown parameters are ignored; an unknown algorithm parses
// with algorithm == nullopt.
std::optional<DigestChallenge> parseDigestChallenge(std::string_view value);

// The challenge to answer among several header values: the strongest one we
// implement (SHA-256 before MD5, the server's order among equals). nullopt
// when none is a Digest challenge we can answer.
std::optional<DigestChallenge> chooseDigestChallenge(const std::vector<std::string_view> &values);

struct DigestCredentials
{
    std::string username;
    std::string password;
};

// What one answer covers besides the challenge and the credentials.
struct DigestRequest
{
    std::string_view method;
    // The Request-URI text exactly as it is sent.
    std::string_view uri;
    // The message body; hashed only for qop=auth-int.
    std::string_view body;
    // Used only when the challenge offers qop (and for the -sess algorithms).
    std::string_view cnonce;
    // The nonce count of this answer, starting at 1 for a new nonce.
    std::uint32_t nonceCount = 1;
};

// The Authorization / Proxy-Authorization value ("Digest username=..., ...").
// qop=auth is chosen when offered, else auth-int, else the RFC 2069 form.
// nullopt when the challenge's algorithm is not one we implement or its hash
// is unavailable in this libcrypto.
std::optional<std::string> digestAuthorization(const DigestChallenge &challenge,
                                               const DigestCredentials &credentials, const DigestRequest &request);

// Answers 401 and 407 responses for one kind of request (REGISTER, INVITE,
// ...) and keeps the nonces for the next requests of that kind. A nonce
// reported stale is answered once; a second refusal of an answer ends in a
// failure instead of another retry.
class Authenticator
{
public:
    using CnonceGenerator = std::function<std::string()>;

    struct Result
    {
        // The headers the retried request carries (set with setHeader,
        // replacing earlier ones); empty on failure.
        std::vector<SipHeader> headers;
        // Why the request cannot be retried; empty on success. Never holds
        // the password or anything derived from it.
        std::string failure;

        bool ok() const { return failure.empty(); }
    };

    Authenticator(DigestCredentials credentials, CnonceGenerator cnonce);

    // Handles a 401 or 407 to a request sent with `method` to `uri` (and
    // `body`, for auth-int).
    Result respond(const SipMessage &response, std::string_view method, std::string_view uri,
                   std::string_view body = {});

    // Headers for a new request of this kind built from the nonces already
    // known (nonce count advanced); empty before the first challenge.
    std::vector<SipHeader> authorize(std::string_view method, std::string_view uri, std::string_view body = {});

    // The server accepted the last request: the next challenge is a new one.
    void accepted();
    // Forgets every nonce (for example after the credentials changed).
    void reset();
    void setCredentials(DigestCredentials credentials);

private:
    enum class Sent { Nothing, Known, Answer };

    struct Slot
    {
        std::optional<DigestChallenge> challenge;
        std::uint32_t nonceCount = 0;
        Sent sent = Sent::Nothing;
        bool staleRetried = false;
    };

    std::optional<SipHeader> header(Slot &slot, bool proxy, std::string_view method, std::string_view uri,
                                    std::string_view body);

    DigestCredentials m_credentials;
    CnonceGenerator m_cnonce;
    Slot m_www;
    Slot m_proxy;
};

} // namespace tellwick::sip
