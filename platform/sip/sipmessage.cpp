#include "sip/sipmessage.h"

#include <array>
#include <utility>

namespace tellwick::sip {

namespace {

constexpr std::array<std::pair<char, std::string_view>, 20> kCompactForms{{
    {'a', "Accept-Contact"}, {'b', "Referred-By"}, {'c', "Content-Type"}, {'d', "Request-Disposition"},
    {'e', "Content-Encoding"}, {'f', "From"}, {'i', "Call-ID"}, {'j', "Reject-Contact"},
    {'k', "Supported"}, {'l', "Content-Length"}, {'m', "Contact"}, {'n', "Identity-Info"},
    {'o', "Event"}, {'r', "Refer-To"}, {'s', "Subject"}, {'t', "To"},
    {'u', "Allow-Events"}, {'v', "Via"}, {'x', "Session-Expires"}, {'y', "Identity"},
}};

constexpr std::string_view kKnownNames[] = {
    "Accept", "Accept-Contact", "Accept-Encoding", "Accept-Language", "Alert-Info", "Allow", "Allow-Events",
    "Authentication-Info", "Authorization", "Call-ID", "Call-Info", "Contact", "Content-Disposition",
    "Content-Encoding", "Content-Language", "Content-Length", "Content-Type", "CSeq", "Date", "Error-Info",
    "Event", "Expires", "From", "Identity", "Identity-Info", "In-Reply-To", "Max-Forwards", "Min-Expires",
    "Min-SE", "MIME-Version", "Organization", "P-Asserted-Identity", "P-Preferred-Identity", "Path", "Priority",
    "Privacy", "Proxy-Authenticate", "Proxy-Authorization", "Proxy-Require", "RAck", "Reason", "Record-Route",
    "Refer-To", "Referred-By", "Reject-Contact", "Replaces", "Reply-To", "Request-Disposition", "Require",
    "Retry-After", "Route", "RSeq", "Server", "Service-Route", "Session-Expires", "SIP-ETag", "SIP-If-Match",
    "Subject", "Subscription-State", "Supported", "Timestamp", "To", "Unsupported", "User-Agent", "Via",
    "Warning", "WWW-Authenticate",
};

constexpr std::string_view kListNames[] = {
    "Accept", "Accept-Contact", "Accept-Encoding", "Accept-Language", "Alert-Info", "Allow", "Allow-Events",
    "Call-Info", "Contact", "Content-Encoding", "Content-Language", "Error-Info", "In-Reply-To",
    "P-Asserted-Identity", "P-Preferred-Identity", "Path", "Proxy-Require", "Reason", "Record-Route",
    "Reject-Contact", "Require", "Route", "Service-Route", "Supported", "Unsupported", "Via", "Warning",
};

std::vector<NameAddr> nameAddrs(const SipMessage &m, std::string_view name)
{
    std::vector<NameAddr> out;
    for (std::string_view v : m.headerValues(name))
        if (auto na = NameAddr::parse(v))
            out.push_back(std::move(*na));
    return out;
}

} // namespace

std::string canonicalHeaderName(std::string_view name)
{
    if (name.size() == 1) {
        const char c = text::toLower(name).front();
        for (const auto &[letter, full] : kCompactForms)
            if (letter == c)
                return std::string(full);
    }
    for (std::string_view known : kKnownNames)
        if (text::equalsIgnoreCase(known, name))
            return std::string(known);
    return std::string(name);
}

bool isListHeader(std::string_view canonicalName)
{
    for (std::string_view n : kListNames)
        if (text::equalsIgnoreCase(n, canonicalName))
            return true;
    return false;
}

SipMessage SipMessage::request(std::string method, std::string requestUri)
{
    SipMessage m;
    m.m_isRequest = true;
    m.m_method = std::move(method);
    m.m_requestUri = std::move(requestUri);
    return m;
}

SipMessage SipMessage::response(int statusCode, std::string reasonPhrase)
{
    SipMessage m;
    m.m_isRequest = false;
    m.m_statusCode = statusCode;
    m.m_reason = std::move(reasonPhrase);
    return m;
}

std::optional<std::string_view> SipMessage::header(std::string_view name) const
{
    const std::string canonical = canonicalHeaderName(name);
    for (const SipHeader &h : m_headers)
        if (text::equalsIgnoreCase(h.name, canonical))
            return std::string_view(h.value);
    return std::nullopt;
}

std::vector<std::string_view> SipMessage::headerValues(std::string_view name) const
{
    const std::string canonical = canonicalHeaderName(name);
    const bool list = isListHeader(canonical);
    std::vector<std::string_view> out;
    for (const SipHeader &h : m_headers) {
        if (!text::equalsIgnoreCase(h.name, canonical))
            continue;
        if (list) {
            if (auto items = text::splitList(h.value)) {
                out.insert(out.end(), items->begin(), items->end());
                continue;
            }
        }
        out.push_back(h.value);
    }
    return out;
}

int SipMessage::headerCount(std::string_view name) const
{
    const std::string canonical = canonicalHeaderName(name);
    int n = 0;
    for (const SipHeader &h : m_headers)
        if (text::equalsIgnoreCase(h.name, canonical))
            ++n;
    return n;
}

void SipMessage::addHeader(std::string_view name, std::string value)
{
    m_headers.push_back({canonicalHeaderName(name), std::move(value)});
}

void SipMessage::setHeader(std::string_view name, std::string value)
{
    const std::string canonical = canonicalHeaderName(name);
    bool placed = false;
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (!text::equalsIgnoreCase(it->name, canonical)) {
            ++it;
            continue;
        }
        if (!placed) {
            it->value = std::move(value);
            placed = true;
            ++it;
        } else {
            it = m_headers.erase(it);
        }
    }
    if (!placed)
        m_headers.push_back({canonical, std::move(value)});
}

void SipMessage::removeHeader(std::string_view name)
{
    const std::string canonical = canonicalHeaderName(name);
    std::erase_if(m_headers, [&](const SipHeader &h) { return text::equalsIgnoreCase(h.name, canonical); });
}

std::vector<SipVia> SipMessage::vias() const
{
    std::vector<SipVia> out;
    for (std::string_view v : headerValues("Via"))
        if (auto via = SipVia::parse(v))
            out.push_back(std::move(*via));
    return out;
}

std::optional<NameAddr> SipMessage::from() const
{
    auto v = header("From");
    return v ? NameAddr::parse(*v) : std::nullopt;
}

std::optional<NameAddr> SipMessage::to() const
{
    auto v = header("To");
    return v ? NameAddr::parse(*v) : std::nullopt;
}

std::optional<std::string> SipMessage::callId() const
{
    auto v = header("Call-ID");
    if (!v || v->empty())
        return std::nullopt;
    return std::string(*v);
}

std::optional<CSeq> SipMessage::cseq() const
{
    auto v = header("CSeq");
    if (!v)
        return std::nullopt;
    const std::string_view s = *v;
    std::size_t i = 0;
    while (i < s.size() && text::isDigit(s[i]))
        ++i;
    auto number = text::parseNumber(s.substr(0, i), 0x7fffffffu);
    if (!number)
        return std::nullopt;
    const std::string_view method = text::trim(s.substr(i));
    if (i == s.size() || !text::isWhitespace(s[i]) || !text::isToken(method))
        return std::nullopt;
    return CSeq{std::uint32_t(*number), std::string(method)};
}

std::vector<NameAddr> SipMessage::contacts() const { return nameAddrs(*this, "Contact"); }
std::vector<NameAddr> SipMessage::recordRoutes() const { return nameAddrs(*this, "Record-Route"); }
std::vector<NameAddr> SipMessage::routes() const { return nameAddrs(*this, "Route"); }

std::optional<int> SipMessage::maxForwards() const
{
    auto v = header("Max-Forwards");
    if (!v)
        return std::nullopt;
    auto n = text::parseNumber(*v, 255);
    if (!n)
        return std::nullopt;
    return int(*n);
}

std::string SipMessage::serialize() const
{
    std::string out;
    out.reserve(256 + m_body.size() + m_headers.size() * 48);
    if (m_isRequest) {
        out += m_method;
        out += ' ';
        out += m_requestUri;
        out += " SIP/2.0\r\n";
    } else {
        out += "SIP/2.0 ";
        out += std::to_string(m_statusCode);
        out += ' ';
        out += m_reason;
        out += "\r\n";
    }
    // Content-Length always states the body's real size; it stays where it
    // was received, or ends the header section when there was none.
    bool lengthWritten = false;
    for (const SipHeader &h : m_headers) {
        if (h.name == "Content-Length") {
            if (lengthWritten)
                continue;
            lengthWritten = true;
            out += "Content-Length: ";
            out += std::to_string(m_body.size());
            out += "\r\n";
            continue;
        }
        out += h.name;
        out += ": ";
        out += h.value;
        out += "\r\n";
    }
    if (!lengthWritten) {
        out += "Content-Length: ";
        out += std::to_string(m_body.size());
        out += "\r\n";
    }
    out += "\r\n";
    out += m_body;
    return out;
}

} // namespace tellwick::sip
