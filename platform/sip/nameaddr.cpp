#include "sip/nameaddr.h"

namespace tellwick::sip {

namespace {

// absoluteURI for schemes we do not interpret: scheme ":" then visible characters.
bool isAbsoluteUri(std::string_view s)
{
    const std::size_t colon = s.find(':');
    if (colon == 0 || colon == std::string_view::npos || !text::isAlpha(s.front()))
        return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = s[i];
        if (!text::isAlpha(c) && !text::isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (char c : s.substr(colon + 1))
        if (static_cast<unsigned char>(c) <= 0x20 || c == '<' || c == '>' || c == '"' || static_cast<unsigned char>(c) >= 0x7f)
            return false;
    return colon + 1 < s.size();
}

bool setUri(std::string_view uriText, std::string &outText, std::optional<SipUri> &outUri)
{
    if (SipUri::hasSupportedScheme(uriText)) {
        outUri = SipUri::parse(uriText);
        if (!outUri)
            return false;
    } else if (!isAbsoluteUri(uriText)) {
        return false;
    }
    outText = std::string(uriText);
    return true;
}

} // namespace

std::optional<NameAddr> NameAddr::parse(std::string_view input)
{
    std::string_view s = text::trim(input);
    if (s.empty())
        return std::nullopt;
    NameAddr na;
    std::string_view after;

    const std::size_t lt = text::findOutside(s, '<');
    if (!s.empty() && s.front() == '"') {
        const std::size_t qlen = text::quotedLength(s);
        if (qlen == 0)
            return std::nullopt;
        na.m_displayName = *text::unquote(s.substr(0, qlen));
        na.m_hasDisplayName = true;
        s = text::trim(s.substr(qlen));
        if (s.empty() || s.front() != '<')
            return std::nullopt;
    } else if (lt != std::string_view::npos) {
        const std::string_view display = text::trim(s.substr(0, lt));
        // *(token LWS): tokens separated by whitespace
        std::size_t i = 0;
        while (i < display.size()) {
            if (text::isWhitespace(display[i])) {
                ++i;
                continue;
            }
            if (!text::isTokenChar(display[i]))
                return std::nullopt;
            ++i;
        }
        na.m_displayName = std::string(display);
        na.m_hasDisplayName = !display.empty();
        s = s.substr(lt);
    }

    if (!s.empty() && s.front() == '<') {
        const std::size_t gt = s.find('>');
        if (gt == std::string_view::npos)
            return std::nullopt;
        const std::string_view uriText = s.substr(1, gt - 1);
        for (char c : uriText)
            if (text::isWhitespace(c))
                return std::nullopt;
        if (!setUri(uriText, na.m_uriText, na.m_uri))
            return std::nullopt;
        after = text::trim(s.substr(gt + 1));
    } else {
        // A bare URI ends at the first ';' (those parameters belong to
        // the header); it may carry neither URI headers nor a comma.
        const std::size_t semi = s.find(';');
        const std::string_view uriText = text::trim(s.substr(0, semi));
        for (char c : uriText)
            if (text::isWhitespace(c) || c == '?' || c == ',')
                return std::nullopt;
        if (!setUri(uriText, na.m_uriText, na.m_uri))
            return std::nullopt;
        after = semi == std::string_view::npos ? std::string_view() : s.substr(semi);
    }

    if (!after.empty()) {
        if (after.front() != ';')
            return std::nullopt;
        auto params = text::parseParams(after.substr(1));
        if (!params)
            return std::nullopt;
        na.m_params = std::move(*params);
    }
    return na;
}

std::optional<std::string> NameAddr::tag() const
{
    if (const Param *p = param("tag"); p && p->value)
        return p->value;
    return std::nullopt;
}

std::string NameAddr::toString() const
{
    std::string out;
    if (m_hasDisplayName) {
        out += text::quote(m_displayName);
        out += ' ';
    }
    out += '<';
    out += m_uriText;
    out += '>';
    out += text::formatParams(m_params);
    return out;
}

} // namespace tellwick::sip
