#pragma once

#include "sip/siptext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellwick::sip {

// A sip:, sips: or tel: URI (RFC 3261 section 19.1, RFC 3966). The text is
// kept exactly as received, so a remote target (for example a Contact with
// ";alias=127.0.0.1~40112~6") is sent back byte for byte.
class SipUri
{
public:
    enum class Scheme { Sip, Sips, Tel };

    // nullopt when the text is not a well-formed sip, sips or tel URI.
    static std::optional<SipUri> parse(std::string_view text);
    // True when the text starts with a scheme this class parses.
    static bool hasSupportedScheme(std::string_view text);

    Scheme scheme() const { return m_scheme; }
    // The user part with escapes decoded (may hold any byte, even NUL). For
    // tel: URIs the subscriber number.
    const std::string &user() const { return m_user; }
    const std::optional<std::string> &password() const { return m_password; }
    // Host as written; an IPv6 reference keeps its brackets.
    const std::string &host() const { return m_host; }
    std::optional<std::uint16_t> port() const { return m_port; }
    const std::vector<Param> &params() const { return m_params; }
    const std::vector<Param> &headers() const { return m_headers; }
    const Param *param(std::string_view name) const { return text::findParam(m_params, name); }
    bool isIpv6Host() const { return !m_host.empty() && m_host.front() == '['; }

    const std::string &toString() const { return m_text; }
    bool operator==(const SipUri &other) const { return m_text == other.m_text; }

private:
    Scheme m_scheme = Scheme::Sip;
    std::string m_text;
    std::string m_user;
    std::optional<std::string> m_password;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
    std::vector<Param> m_params;
    std::vector<Param> m_headers;
};

// Host grammar checks (RFC 3261 hostname, IPv4address, IPv6reference).
bool isValidHostname(std::string_view host);
bool isValidIpv4(std::string_view host);
bool isValidIpv6(std::string_view address);

} // namespace tellwick::sip
