#include "sip/siptext.h"

namespace tellwick::sip::text {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isTokenChar(char c)
{
    if (isDigit(c) || isAlpha(c))
        return true;
    switch (c) {
    case '-': case '.': case '!': case '%': case '*': case '_': case '+': case '`': case '\'': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!isTokenChar(c))
            return false;
    return true;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isWhitespace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isWhitespace(s.back()))
        s.remove_suffix(1);
    return s;
}

static char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerChar(a[i]) != lowerChar(b[i]))
            return false;
    return true;
}

std::string toLower(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lowerChar(c);
    return out;
}

std::optional<std::uint64_t> parseNumber(std::string_view s, std::uint64_t max)
{
    if (s.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        const std::uint64_t digit = std::uint64_t(c - '0');
        if (value > (max - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::size_t quotedLength(std::string_view s)
{
    if (s.empty() || s.front() != '"')
        return 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '\\') {
            ++i;
            continue;
        }
        if (s[i] == '"')
            return i + 1;
    }
    return 0;
}

std::size_t findOutside(std::string_view s, char c, std::size_t from)
{
    bool inAngle = false;
    for (std::size_t i = from; i < s.size(); ++i) {
        const char ch = s[i];
        if (!inAngle && ch == '"') {
            const std::size_t len = quotedLength(s.substr(i));
            if (len == 0)
                return std::string_view::npos;
            i += len - 1;
            continue;
        }
        if (ch == c && !inAngle)
            return i;
        if (ch == '<')
            inAngle = true;
        else if (ch == '>')
            inAngle = false;
    }
    return std::string_view::npos;
}

std::optional<std::vector<std::string_view>> splitList(std::string_view s)
{
    std::vector<std::string_view> out;
    bool inAngle = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || (s[i] == ',' && !inAngle)) {
            if (inAngle)
                return std::nullopt;
            const std::string_view item = trim(s.substr(start, i - start));
            if (item.empty())
                return std::nullopt;
            out.push_back(item);
            start = i + 1;
            continue;
        }
        const char ch = s[i];
        if (ch == '"' && !inAngle) {
            const std::size_t len = quotedLength(s.substr(i));
            if (len == 0)
                return std::nullopt;
            i += len - 1;
        } else if (ch == '<') {
            if (inAngle)
                return std::nullopt;
            inAngle = true;
        } else if (ch == '>') {
            if (!inAngle)
                return std::nullopt;
            inAngle = false;
        }
    }
    return out;
}

std::optional<std::string> unquote(std::string_view s)
{
    if (quotedLength(s) != s.size() || s.size() < 2)
        return std::nullopt;
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\\' && i + 2 < s.size())
            ++i;
        out.push_back(s[i]);
    }
    return out;
}

std::string quote(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::optional<std::vector<Param>> parseParams(std::string_view s)
{
    std::vector<Param> out;
    std::size_t pos = 0;
    while (true) {
        std::size_t end = findOutside(s, ';', pos);
        if (end == std::string_view::npos) {
            // An unbalanced quote makes findOutside stop early: tell it apart
            // from "no more separators".
            const std::string_view rest = s.substr(pos);
            std::size_t q = rest.find('"');
            if (q != std::string_view::npos && quotedLength(rest.substr(q)) == 0)
                return std::nullopt;
            end = s.size();
        }
        const std::string_view item = trim(s.substr(pos, end - pos));
        if (item.empty())
            return std::nullopt;
        const std::size_t eq = item.find('=');
        Param p;
        const std::string_view name = trim(item.substr(0, eq));
        if (!isToken(name))
            return std::nullopt;
        p.name = std::string(name);
        if (eq != std::string_view::npos) {
            const std::string_view value = trim(item.substr(eq + 1));
            if (value.empty())
                return std::nullopt;
            if (value.front() == '"') {
                if (quotedLength(value) != value.size())
                    return std::nullopt;
            } else {
                // token / host (IPv6 references carry brackets and colons)
                for (char c : value)
                    if (!isTokenChar(c) && c != '[' && c != ']' && c != ':')
                        return std::nullopt;
            }
            p.value = std::string(value);
        }
        out.push_back(std::move(p));
        if (end >= s.size())
            break;
        pos = end + 1;
    }
    return out;
}

std::string formatParams(const std::vector<Param> &params)
{
    std::string out;
    for (const Param &p : params) {
        out += ';';
        out += p.name;
        if (p.value) {
            out += '=';
            out += *p.value;
        }
    }
    return out;
}

const Param *findParam(const std::vector<Param> &params, std::string_view name)
{
    for (const Param &p : params)
        if (equalsIgnoreCase(p.name, name))
            return &p;
    return nullptr;
}

static int hexValue(char c)
{
    if (isDigit(c))
        return c - '0';
    return lowerChar(c) - 'a' + 10;
}

std::optional<std::string> unescape(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out.push_back(s[i]);
            continue;
        }
        if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
            return std::nullopt;
        out.push_back(char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2])));
        i += 2;
    }
    return out;
}

} // namespace tellwick::sip::text
