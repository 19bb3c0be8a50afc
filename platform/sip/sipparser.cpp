#include "sip/sipparser.h"

#include <vector>

namespace tellwick::sip {

ParseResult ParseResult::success(SipMessage message)
{
    ParseResult r;
    r.m_message = std::move(message);
    return r;
}

ParseResult ParseResult::reject(int status, std::string reason)
{
    ParseResult r;
    r.m_status = status;
    r.m_reason = std::move(reason);
    return r;
}

ParseResult ParseResult::drop(std::string reason)
{
    ParseResult r;
    r.m_reason = std::move(reason);
    return r;
}

namespace {

struct Line
{
    std::string_view text;
    std::size_t next = 0; // offset just past the line end
};

Line readLine(std::string_view s, std::size_t pos)
{
    const std::size_t lf = s.find('\n', pos);
    if (lf == std::string_view::npos)
        return {s.substr(pos), s.size()};
    std::size_t end = lf;
    if (end > pos && s[end - 1] == '\r')
        --end;
    return {s.substr(pos, end - pos), lf + 1};
}

enum class VersionCheck { Ok, Unsupported, Malformed };

// SIP-Version = "SIP" "/" 1*DIGIT "." 1*DIGIT; only 2.0 is spoken here.
VersionCheck checkVersion(std::string_view v)
{
    if (v.size() < 4 || !text::equalsIgnoreCase(v.substr(0, 4), "SIP/"))
        return VersionCheck::Malformed;
    const std::string_view num = v.substr(4);
    const std::size_t dot = num.find('.');
    if (dot == std::string_view::npos)
        return VersionCheck::Malformed;
    const auto major = text::parseNumber(num.substr(0, dot), 999999);
    const auto minor = text::parseNumber(num.substr(dot + 1), 999999);
    if (!major || !minor)
        return VersionCheck::Malformed;
    return (*major == 2 && *minor == 0) ? VersionCheck::Ok : VersionCheck::Unsupported;
}

// rfc1123-date = wkday "," SP date1 SP time SP "GMT"
bool isSipDate(std::string_view d)
{
    static constexpr std::string_view days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::string_view months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Fri, 01 Jan 2010 16:00:00 GMT" is 29 characters.
    if (d.size() != 29)
        return false;
    bool day = false, month = false;
    for (auto w : days)
        day = day || d.substr(0, 3) == w;
    for (auto m : months)
        month = month || d.substr(8, 3) == m;
    auto digits = [&](std::size_t at, std::size_t n) {
        for (std::size_t i = at; i < at + n; ++i)
            if (!text::isDigit(d[i]))
                return false;
        return true;
    };
    return day && month && d.substr(3, 2) == ", " && digits(5, 2) && d[7] == ' ' && d[11] == ' ' && digits(12, 4)
        && d[16] == ' ' && digits(17, 2) && d[19] == ':' && digits(20, 2) && d[22] == ':' && digits(23, 2)
        && d.substr(25) == " GMT";
}

// The checks a UAS makes before it looks at a request; for a response the
// same faults mean the response is dropped. Returns an empty text when fine.
std::string checkHeaders(const SipMessage &m)
{
    static constexpr std::string_view singles[] = {"From", "To", "Call-ID", "CSeq", "Max-Forwards",
                                                   "Content-Length", "Content-Type", "Expires"};
    for (std::string_view name : singles)
        if (m.headerCount(name) > 1)
            return "Multiple " + std::string(name) + " headers";
    static constexpr std::string_view required[] = {"Via", "From", "To", "Call-ID", "CSeq"};
    for (std::string_view name : required)
        if (m.headerCount(name) == 0)
            return "Missing " + std::string(name) + " header";

    for (const SipHeader &h : m.headers()) {
        if (h.name == "Via" || h.name == "Contact" || h.name == "Route" || h.name == "Record-Route") {
            if (!text::splitList(h.value))
                return "Malformed " + h.name + " header";
        }
    }
    const auto viaValues = m.headerValues("Via");
    for (std::string_view v : viaValues)
        if (!SipVia::parse(v))
            return "Malformed Via header";
    if (!m.from())
        return "Malformed From header";
    if (!m.to())
        return "Malformed To header";
    const std::string_view callId = *m.header("Call-ID");
    if (callId.empty())
        return "Malformed Call-ID header";
    for (char c : callId)
        if (text::isWhitespace(c))
            return "Malformed Call-ID header";
    const auto cseq = m.cseq();
    if (!cseq)
        return "Malformed CSeq header";
    if (m.isRequest() && cseq->method != m.method())
        return "CSeq method does not match the request method";
    if (m.header("Max-Forwards") && !m.maxForwards())
        return "Malformed Max-Forwards header";

    const auto contacts = m.headerValues("Contact");
    const bool star = contacts.size() == 1 && contacts.front() == "*";
    if (!star) {
        for (std::string_view v : contacts)
            if (!NameAddr::parse(v))
                return "Malformed Contact header";
    }
    for (std::string_view name : {"Route", "Record-Route"})
        for (std::string_view v : m.headerValues(name))
            if (!NameAddr::parse(v))
                return "Malformed " + std::string(name) + " header";
    // Expires is delta-seconds; an overlarge value stands for the largest one.
    if (auto e = m.header("Expires")) {
        if (e->empty())
            return "Malformed Expires header";
        for (char c : *e)
            if (!text::isDigit(c))
                return "Malformed Expires header";
    }
    if (auto d = m.header("Date"); d && !isSipDate(*d))
        return "Malformed Date header";
    return {};
}

} // namespace

ParseResult SipParser::parse(std::string_view s)
{
    if (s.size() > kMaxMessageSize)
        return ParseResult::drop("Message too large");

    // Empty lines before the start line are ignored (RFC 3261 section 7.5);
    // a frame of nothing else is a keep-alive.
    std::size_t pos = 0;
    while (pos < s.size() && (s[pos] == '\r' || s[pos] == '\n'))
        ++pos;
    if (pos == s.size())
        return ParseResult::drop("Empty message");

    SipMessage m;
    const Line start = readLine(s, pos);
    pos = start.next;
    const std::string_view sl = start.text;

    // Start line. A request's faults are answered (once the headers allow a
    // response); a response's faults drop it.
    std::string requestError;
    int requestStatus = 400;
    if (sl.size() >= 4 && text::equalsIgnoreCase(sl.substr(0, 4), "SIP/")) {
        m.m_isRequest = false;
        const std::size_t sp1 = sl.find(' ');
        if (sp1 == std::string_view::npos)
            return ParseResult::drop("Malformed status line");
        if (checkVersion(sl.substr(0, sp1)) != VersionCheck::Ok)
            return ParseResult::drop("Unsupported SIP version in a response");
        const std::string_view rest = sl.substr(sp1 + 1);
        const std::string_view code = rest.substr(0, 3);
        const auto status = text::parseNumber(code, 999);
        if (code.size() != 3 || !status || *status < 100 || *status > 699 || (rest.size() > 3 && rest[3] != ' '))
            return ParseResult::drop("Malformed status code");
        m.m_statusCode = int(*status);
        m.m_reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
        for (char c : m.m_reason)
            if (c == '\r')
                return ParseResult::drop("Malformed reason phrase");
    } else {
        m.m_isRequest = true;
        const std::size_t sp1 = sl.find(' ');
        const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : sl.find(' ', sp1 + 1);
        const std::size_t lastSp = sl.rfind(' ');
        const std::string_view version = lastSp == std::string_view::npos ? sl : sl.substr(lastSp + 1);
        if (sl.find("SIP/") == std::string_view::npos && sl.find("sip/") == std::string_view::npos)
            return ParseResult::drop("Not a SIP message");
        if (sp1 == std::string_view::npos || sp2 == std::string_view::npos || sp2 != lastSp) {
            requestError = "Malformed Request-Line";
        } else {
            const std::string_view method = sl.substr(0, sp1);
            const std::string_view uri = sl.substr(sp1 + 1, sp2 - sp1 - 1);
            m.m_method = std::string(method);
            m.m_requestUri = std::string(uri);
            if (!text::isToken(method) || uri.empty()) {
                requestError = "Malformed Request-Line";
            } else if (const VersionCheck vc = checkVersion(version); vc == VersionCheck::Malformed) {
                requestError = "Malformed SIP version";
            } else if (vc == VersionCheck::Unsupported) {
                requestStatus = 505;
                requestError = "Version Not Supported";
            } else if (uri.front() == '<') {
                requestError = "Request-URI in angle brackets";
            } else if (SipUri::hasSupportedScheme(uri)) {
                const auto parsed = SipUri::parse(uri);
                if (!parsed)
                    requestError = "Malformed Request-URI";
                else if (!parsed->headers().empty())
                    requestError = "Headers in the Request-URI";
            } else {
                // An absoluteURI we do not speak is answered 416; anything
                // that is not a URI at all is malformed.
                const std::size_t colon = uri.find(':');
                bool scheme = colon != std::string_view::npos && colon > 0 && text::isAlpha(uri.front());
                for (std::size_t i = 0; scheme && i < colon; ++i)
                    scheme = text::isAlpha(uri[i]) || text::isDigit(uri[i]) || uri[i] == '+' || uri[i] == '-' || uri[i] == '.';
                if (scheme) {
                    requestStatus = 416;
                    requestError = "Unsupported URI Scheme";
                } else {
                    requestError = "Malformed Request-URI";
                }
            }
        }
    }

    // Header section. A line that starts with whitespace continues the one
    // before it (LWS folding); the fold becomes one space. Values are trimmed.
    std::string headerError;
    while (pos < s.size()) {
        const Line line = readLine(s, pos);
        pos = line.next;
        if (line.text.empty())
            break; // the empty line that ends the header section

        if (line.text.front() == ' ' || line.text.front() == '\t') {
            if (m.m_headers.empty()) {
                if (headerError.empty())
                    headerError = "Continuation line before the first header";
                continue;
            }
            std::string &value = m.m_headers.back().value;
            const std::string_view more = text::trim(line.text);
            if (!more.empty()) {
                if (!value.empty())
                    value += ' ';
                value += more;
            }
            continue;
        }
        const std::size_t colon = line.text.find(':');
        const std::string_view name = colon == std::string_view::npos ? std::string_view() : text::trim(line.text.substr(0, colon));
        if (!text::isToken(name)) {
            if (headerError.empty())
                headerError = "Malformed header line";
            continue;
        }
        m.m_headers.push_back({canonicalHeaderName(name), std::string(text::trim(line.text.substr(colon + 1)))});
    }

    // Body, as long as Content-Length says (the rest of the frame when absent).
    std::string_view rest = pos <= s.size() ? s.substr(pos) : std::string_view();
    std::string bodyError;
    if (m.headerCount("Content-Length") > 1) {
        bodyError = "Multiple Content-Length headers";
    } else if (auto cl = m.header("Content-Length")) {
        const auto length = text::parseNumber(*cl, kMaxMessageSize);
        if (!length)
            bodyError = "Malformed Content-Length";
        else if (*length > rest.size())
            bodyError = "Body shorter than Content-Length";
        else
            rest = rest.substr(0, *length);
    }
    m.m_body = std::string(rest);

    std::string error = requestError;
    if (error.empty())
        error = headerError;
    if (error.empty())
        error = checkHeaders(m);
    if (error.empty())
        error = bodyError;
    if (!error.empty()) {
        if (m.isResponse())
            return ParseResult::drop(std::move(error));
        return ParseResult::reject(requestError.empty() ? 400 : requestStatus, std::move(error));
    }
    return ParseResult::success(std::move(m));
}

} // namespace tellwick::sip
