#pragma once

#include "sip/sipmessage.h"
#include "sip/useragentcore.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How this agent writes its requests and responses: the identity it keeps
// for its life (Via host, Contact) and the header forms every message uses.
namespace tellwick::sip {

// The methods we accept, as the Allow header lists them.
inline constexpr std::string_view kAllow = "INVITE, ACK, CANCEL, BYE, UPDATE, REFER, NOTIFY, OPTIONS";

// The usual reason phrase of a status code ("" when unknown).
std::string_view reasonPhrase(int status);

class RequestBuilder
{
public:
    explicit RequestBuilder(const UserAgentConfig &config);

    const UserAgentConfig &config() const { return m_config; }
    std::string random(std::size_t length) const;
    std::string newBranch() const { return "z9hG4bK" + random(16); }
    std::string newTag() const { return random(10); }
    std::string newCallId() const { return random(20); }

    const std::string &viaHost() const { return m_viaHost; }
    // sip:<user>@<via host>;transport=ws[;contact params]
    std::string contactUri() const;
    // "Display" <aor>;tag=<tag>
    std::string localAddress(std::string_view tag) const;

    // What one request carries besides the fixed headers.
    struct Fields
    {
        std::string method;
        std::string requestUri;
        std::string from;
        std::string to;
        std::string callId;
        std::uint32_t cseq = 1;
        std::vector<std::string> routes;
        bool contact = false;
        std::string contentType;
        std::string body;
        // Extra headers, after the fixed ones.
        std::vector<SipHeader> headers;
    };
    // Via (a new branch), Max-Forwards, Route, From, To, Call-ID, CSeq,
    // Contact, User-Agent, Allow, the extra headers, Content-Type.
    SipMessage request(const Fields &fields) const;

    // A response to `request` (RFC 3261 8.2.6): its Via, From, To (with
    // `toTag` added when the To has none), Call-ID and CSeq. A 405 lists Allow.
    SipMessage response(const SipMessage &request, int status, std::string_view reason = {},
                        std::string_view toTag = {}) const;
    // A dialog-establishing response to an INVITE: the Record-Route copied,
    // our Contact and Allow added.
    SipMessage dialogResponse(const SipMessage &request, int status, std::string_view reason, std::string_view toTag) const;

private:
    const UserAgentConfig &m_config;
    std::string m_viaHost;
    std::string m_contactUser;
};

// A response to a request the parser refused, built from the raw frame's
// Via, From, To, Call-ID and CSeq lines; nullopt when any is missing or the
// frame is not a request.
std::optional<std::string> responseToBrokenRequest(std::string_view frame, int status, std::string_view reason);

} // namespace tellwick::sip
