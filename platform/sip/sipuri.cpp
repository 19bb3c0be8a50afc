#include "sip/sipuri.h"

namespace tellwick::sip {

namespace {

bool isUnreserved(char c)
{
    if (text::isDigit(c) || text::isAlpha(c))
        return true;
    switch (c) {
    case '-': case '_': case '.': case '!': case '~': case '*': case '\'': case '(': case ')':
        return true;
    default:
        return false;
    }
}

// Checks that every character is unreserved, a valid %HH escape or one of `extra`.
bool charsValid(std::string_view s, std::string_view extra)
{
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '%') {
            if (i + 2 >= s.size() || !text::isHex(s[i + 1]) || !text::isHex(s[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Parses "name[=value]" items separated by `sep`, each side checked against `extra`.
std::optional<std::vector<Param>> parseUriParams(std::string_view s, char sep, std::string_view extra, bool valueRequired)
{
    std::vector<Param> out;
    std::size_t pos = 0;
    while (pos <= s.size()) {
        std::size_t end = s.find(sep, pos);
        if (end == std::string_view::npos)
            end = s.size();
        const std::string_view item = s.substr(pos, end - pos);
        const std::size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        if (name.empty() || !charsValid(name, extra))
            return std::nullopt;
        Param p{std::string(name), std::nullopt};
        if (eq != std::string_view::npos) {
            const std::string_view value = item.substr(eq + 1);
            if (!charsValid(value, extra))
                return std::nullopt;
            if (value.empty() && !valueRequired)
                return std::nullopt;
            p.value = std::string(value);
        } else if (valueRequired) {
            return std::nullopt;
        }
        out.push_back(std::move(p));
        pos = end + 1;
    }
    return out;
}

} // namespace

bool isValidIpv4(std::string_view host)
{
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = host.find('.', pos);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view part = host.substr(pos, end - pos);
        if (part.empty() || part.size() > 3 || !text::parseNumber(part, 255))
            return false;
        ++parts;
        if (end == host.size())
            break;
        pos = end + 1;
    }
    return parts == 4;
}

bool isValidHostname(std::string_view host)
{
    if (host.empty() || host.size() > 255)
        return false;
    if (host.back() == '.')
        host.remove_suffix(1);
    std::size_t pos = 0;
    std::string_view last;
    while (true) {
        std::size_t end = host.find('.', pos);
        if (end == std::string_view::npos)
            end = host.size();
        const std::string_view label = host.substr(pos, end - pos);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!text::isAlpha(c) && !text::isDigit(c) && c != '-')
                return false;
        last = label;
        if (end == host.size())
            break;
        pos = end + 1;
    }
    // toplabel starts with a letter unless the whole name is an IPv4 address.
    return text::isAlpha(last.front()) || isValidIpv4(host);
}

bool isValidIpv6(std::string_view a)
{
    if (a.empty() || a.size() > 45)
        return false;
    const std::size_t dbl = a.find("::");
    if (dbl != std::string_view::npos && a.find("::", dbl + 1) != std::string_view::npos)
        return false;
    int groups = 0;
    auto countPart = [&](std::string_view part, bool lastPart) -> bool {
        if (part.empty())
            return true;
        std::size_t pos = 0;
        while (true) {
            std::size_t end = part.find(':', pos);
            if (end == std::string_view::npos)
                end = part.size();
            const std::string_view g = part.substr(pos, end - pos);
            if (g.empty())
                return false;
            if (end == part.size() && lastPart && g.find('.') != std::string_view::npos) {
                if (!isValidIpv4(g))
                    return false;
                groups += 2; // an IPv4 tail stands for two groups
            } else {
                if (g.size() > 4)
                    return false;
                for (char c : g)
                    if (!text::isHex(c))
                        return false;
                ++groups;
            }
            if (end == part.size())
                break;
            pos = end + 1;
        }
        return true;
    };
    if (dbl == std::string_view::npos) {
        if (!countPart(a, true))
            return false;
        return groups == 8;
    }
    if (!countPart(a.substr(0, dbl), false))
        return false;
    if (!countPart(a.substr(dbl + 2), true))
        return false;
    return groups <= 7; // "::" stands for at least one group
}

bool SipUri::hasSupportedScheme(std::string_view t)
{
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos)
        return false;
    const std::string_view scheme = t.substr(0, colon);
    return text::equalsIgnoreCase(scheme, "sip") || text::equalsIgnoreCase(scheme, "sips")
        || text::equalsIgnoreCase(scheme, "tel");
}

std::optional<SipUri> SipUri::parse(std::string_view t)
{
    const std::size_t colon = t.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    SipUri uri;
    const std::string_view scheme = t.substr(0, colon);
    if (text::equalsIgnoreCase(scheme, "sip"))
        uri.m_scheme = Scheme::Sip;
    else if (text::equalsIgnoreCase(scheme, "sips"))
        uri.m_scheme = Scheme::Sips;
    else if (text::equalsIgnoreCase(scheme, "tel"))
        uri.m_scheme = Scheme::Tel;
    else
        return std::nullopt;
    uri.m_text = std::string(t);
    std::string_view rest = t.substr(colon + 1);

    if (uri.m_scheme == Scheme::Tel) {
        const std::size_t semi = rest.find(';');
        const std::string_view number = rest.substr(0, semi);
        if (number.empty())
            return std::nullopt;
        for (char c : number)
            if (!text::isHex(c) && std::string_view("+-.()*#pPwW").find(c) == std::string_view::npos)
                return std::nullopt;
        uri.m_user = std::string(number);
        if (semi != std::string_view::npos) {
            auto params = parseUriParams(rest.substr(semi + 1), ';', "[]/:&+$", false);
            if (!params)
                return std::nullopt;
            uri.m_params = std::move(*params);
        }
        return uri;
    }

    // userinfo: user and password cannot hold an unescaped '@'.
    const std::size_t at = rest.find('@');
    if (at != std::string_view::npos) {
        const std::string_view userinfo = rest.substr(0, at);
        const std::size_t pw = userinfo.find(':');
        const std::string_view user = userinfo.substr(0, pw);
        if (user.empty() || !charsValid(user, "&=+$,;?/"))
            return std::nullopt;
        auto decoded = text::unescape(user);
        if (!decoded)
            return std::nullopt;
        uri.m_user = std::move(*decoded);
        if (pw != std::string_view::npos) {
            const std::string_view password = userinfo.substr(pw + 1);
            if (!charsValid(password, "&=+$,"))
                return std::nullopt;
            auto pwDecoded = text::unescape(password);
            if (!pwDecoded)
                return std::nullopt;
            uri.m_password = std::move(*pwDecoded);
        }
        rest = rest.substr(at + 1);
    }

    // hostport
    std::size_t hostEnd = 0;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || !isValidIpv6(rest.substr(1, close - 1)))
            return std::nullopt;
        hostEnd = close + 1;
    } else {
        while (hostEnd < rest.size() && rest[hostEnd] != ':' && rest[hostEnd] != ';' && rest[hostEnd] != '?')
            ++hostEnd;
        if (!isValidHostname(rest.substr(0, hostEnd)))
            return std::nullopt;
    }
    uri.m_host = std::string(rest.substr(0, hostEnd));
    rest = rest.substr(hostEnd);
    if (!rest.empty() && rest.front() == ':') {
        std::size_t end = 1;
        while (end < rest.size() && rest[end] != ';' && rest[end] != '?')
            ++end;
        auto port = text::parseNumber(rest.substr(1, end - 1), 65535);
        if (!port)
            return std::nullopt;
        uri.m_port = std::uint16_t(*port);
        rest = rest.substr(end);
    }
    if (!rest.empty() && rest.front() == ';') {
        std::size_t end = rest.find('?');
        if (end == std::string_view::npos)
            end = rest.size();
        auto params = parseUriParams(rest.substr(1, end - 1), ';', "[]/:&+$", false);
        if (!params)
            return std::nullopt;
        uri.m_params = std::move(*params);
        rest = rest.substr(end);
    }
    if (!rest.empty() && rest.front() == '?') {
        auto headers = parseUriParams(rest.substr(1), '&', "[]/?:+$", true);
        if (!headers)
            return std::nullopt;
        uri.m_headers = std::move(*headers);
        rest = {};
    }
    if (!rest.empty())
        return std::nullopt;
    return uri;
}

} // namespace tellwick::sip
