#pragma once

#include "sip/siptext.h"
#include "sip/sipuri.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellwick::sip {

// One address with its header parameters, as in From, To, Contact, Route and
// Record-Route (RFC 3261 section 20.10): name-addr or a bare URI.
class NameAddr
{
public:
    // nullopt when the text is malformed: an unterminated quote, a display name
    // that is neither a quoted string nor tokens, spaces inside <>, or a bare
    // URI (no angle brackets) carrying URI headers or a comma.
    static std::optional<NameAddr> parse(std::string_view text);

    // The display name with quotes and escapes removed; empty when absent.
    const std::string &displayName() const { return m_displayName; }
    // The URI text exactly as received.
    const std::string &uriText() const { return m_uriText; }
    // Set for sip, sips and tel URIs; other schemes stay opaque.
    const std::optional<SipUri> &uri() const { return m_uri; }
    const std::vector<Param> &params() const { return m_params; }
    const Param *param(std::string_view name) const { return text::findParam(m_params, name); }
    std::optional<std::string> tag() const;

    // Canonical form: ["Display" ]<uri>[;params]
    std::string toString() const;

private:
    std::string m_displayName;
    bool m_hasDisplayName = false;
    std::string m_uriText;
    std::optional<SipUri> m_uri;
    std::vector<Param> m_params;
};

} // namespace tellwick::sip
