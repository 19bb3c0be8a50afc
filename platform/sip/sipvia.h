#pragma once

#include "sip/siptext.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellwick::sip {

// One Via value (RFC 3261 section 20.42, RFC 3581 rport).
class SipVia
{
public:
    static std::optional<SipVia> parse(std::string_view text);

    const std::string &protocolName() const { return m_protocol; }   // "SIP"
    const std::string &protocolVersion() const { return m_version; } // "2.0"
    const std::string &transport() const { return m_transport; }     // "UDP", "WSS", ...
    const std::string &host() const { return m_host; }               // IPv6 keeps its brackets
    std::optional<std::uint16_t> port() const { return m_port; }
    const std::vector<Param> &params() const { return m_params; }
    const Param *param(std::string_view name) const { return text::findParam(m_params, name); }

    std::optional<std::string> branch() const;
    std::optional<std::string> received() const;
    bool hasRport() const { return param("rport") != nullptr; }
    // The rport value when present and numeric.
    std::optional<std::uint16_t> rport() const;

    // Canonical form: "SIP/2.0/WSS host:port;params" with no extra whitespace.
    std::string toString() const;

private:
    std::string m_protocol;
    std::string m_version;
    std::string m_transport;
    std::string m_host;
    std::optional<std::uint16_t> m_port;
    std::vector<Param> m_params;
};

} // namespace tellwick::sip
