#include "sip/sipvia.h"

#include "sip/sipuri.h"

namespace tellwick::sip {

namespace {

void skipSpace(std::string_view s, std::size_t &i)
{
    while (i < s.size() && text::isWhitespace(s[i]))
        ++i;
}

std::string_view readToken(std::string_view s, std::size_t &i)
{
    const std::size_t start = i;
    while (i < s.size() && text::isTokenChar(s[i]))
        ++i;
    return s.substr(start, i - start);
}

bool expect(std::string_view s, std::size_t &i, char c)
{
    skipSpace(s, i);
    if (i >= s.size() || s[i] != c)
        return false;
    ++i;
    skipSpace(s, i);
    return true;
}

} // namespace

std::optional<SipVia> SipVia::parse(std::string_view s)
{
    SipVia via;
    std::size_t i = 0;
    skipSpace(s, i);
    const std::string_view name = readToken(s, i);
    if (name.empty() || !expect(s, i, '/'))
        return std::nullopt;
    const std::string_view version = readToken(s, i);
    if (version.empty() || !expect(s, i, '/'))
        return std::nullopt;
    const std::string_view transport = readToken(s, i);
    if (transport.empty())
        return std::nullopt;
    const std::size_t beforeSpace = i;
    skipSpace(s, i);
    if (i == beforeSpace)
        return std::nullopt;
    via.m_protocol = std::string(name);
    via.m_version = std::string(version);
    via.m_transport = std::string(transport);

    // sent-by
    std::size_t hostEnd = i;
    if (i < s.size() && s[i] == '[') {
        const std::size_t close = s.find(']', i);
        if (close == std::string_view::npos || !isValidIpv6(s.substr(i + 1, close - i - 1)))
            return std::nullopt;
        hostEnd = close + 1;
    } else {
        while (hostEnd < s.size() && (text::isAlpha(s[hostEnd]) || text::isDigit(s[hostEnd]) || s[hostEnd] == '-' || s[hostEnd] == '.'))
            ++hostEnd;
        if (!isValidHostname(s.substr(i, hostEnd - i)))
            return std::nullopt;
    }
    via.m_host = std::string(s.substr(i, hostEnd - i));
    i = hostEnd;
    std::size_t look = i;
    skipSpace(s, look);
    if (look < s.size() && s[look] == ':') {
        i = look + 1;
        skipSpace(s, i);
        const std::size_t start = i;
        while (i < s.size() && text::isDigit(s[i]))
            ++i;
        auto port = text::parseNumber(s.substr(start, i - start), 65535);
        if (!port)
            return std::nullopt;
        via.m_port = std::uint16_t(*port);
        look = i;
        skipSpace(s, look);
    }
    i = look;
    if (i < s.size()) {
        if (s[i] != ';')
            return std::nullopt;
        auto params = text::parseParams(s.substr(i + 1));
        if (!params)
            return std::nullopt;
        via.m_params = std::move(*params);
    }
    return via;
}

std::optional<std::string> SipVia::branch() const
{
    if (const Param *p = param("branch"); p && p->value)
        return p->value;
    return std::nullopt;
}

std::optional<std::string> SipVia::received() const
{
    if (const Param *p = param("received"); p && p->value)
        return p->value;
    return std::nullopt;
}

std::optional<std::uint16_t> SipVia::rport() const
{
    if (const Param *p = param("rport"); p && p->value) {
        if (auto n = text::parseNumber(*p->value, 65535))
            return std::uint16_t(*n);
    }
    return std::nullopt;
}

std::string SipVia::toString() const
{
    std::string out = m_protocol + '/' + m_version + '/' + m_transport + ' ' + m_host;
    if (m_port) {
        out += ':';
        out += std::to_string(*m_port);
    }
    out += text::formatParams(m_params);
    return out;
}

} // namespace tellwick::sip
