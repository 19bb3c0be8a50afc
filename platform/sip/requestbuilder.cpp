/*
 * Builds the SIP text this agent sends. A RequestBuilder picks a random Via host and Contact user
 * once, at construction, and every message it writes reuses them, so peers see one stable
 * identity. request() assembles a new request from the caller's Fields plus fixed headers.
 * response() copies the request's transaction headers, and dialogResponse() adds what a dialog
 * needs on top of that. responseToBrokenRequest() scans the raw frame by hand, so a request the
 * parser refused can still be answered, and it parses its own output before returning it.
 */
#include "sip/requestbuilder.h"

#include "sip/sipparser.h"
#include "sip/siptext.h"

namespace tellwick::sip {

// Codes not listed give an empty view. response() then falls back to "Unknown" and
// responseToBrokenRequest to "Bad Request".
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Trying";
    case 180: return "Ringing";
    case 181: return "Call Is Being Forwarded";
    case 182: return "Queued";
    case 183: return "Session Progress";
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 415: return "Unsupported Media Type";
    case 416: return "Unsupported URI Scheme";
    case 420: return "Bad Extension";
    case 423: return "Interval Too Brief";
    case 480: return "Temporarily Unavailable";
    case 481: return "Call/Transaction Does Not Exist";
    case 482: return "Loop Detected";
    case 483: return "Too Many Hops";
    case 486: return "Busy Here";
    case 487: return "Request Terminated";
    case 488: return "Not Acceptable Here";
    case 489: return "Bad Event";
    case 491: return "Request Pending";
    case 500: return "Server Internal Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "Version Not Supported";
    case 603: return "Decline";
    default: return "";
    }
}

RequestBuilder::RequestBuilder(const UserAgentConfig &config) : m_config(config)
{
    // Both values stay fixed for the builder's life. The .invalid domain is reserved, so the Via
    // host can never resolve and only labels this agent.
    m_viaHost = random(12) + ".invalid";
    m_contactUser = random(8);
}

std::string RequestBuilder::random(std::size_t length) const
{
    // With no random source configured, the string starts empty and is padded to all 'x', so a
    // token of the requested length still comes out.
    std::string s = m_config.random ? m_config.random(length) : std::string();
    // Only [a-z0-9] may reach tokens and host names, whatever the source gives.
    for (char &c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            c = 'x';
    // A short result is padded and a long one truncated: a source giving "ab" for length 12 yields
    // "ab" followed by ten 'x'.
    s.resize(length, 'x');
    return s;
}

std::string RequestBuilder::contactUri() const
{
    // The Contact host is the same invented Via host. Configured Contact parameters follow
    // transport=ws.
    return "sip:" + m_contactUser + "@" + m_viaHost + ";transport=ws" + text::formatParams(m_config.contactParams);
}

std::string RequestBuilder::localAddress(std::string_view tag) const
{
    std::string s;
    // The display name is quoted only when set; an empty one leaves a bare <aor>.
    if (!m_config.displayName.empty())
        s = text::quote(m_config.displayName) + " ";
    s += "<" + m_config.aor + ">";
    // An empty tag adds nothing, giving an address with no tag parameter.
    if (!tag.empty())
        s += ";tag=" + std::string(tag);
    return s;
}

SipMessage RequestBuilder::request(const Fields &fields) const
{
    SipMessage m = SipMessage::request(fields.method, fields.requestUri);
    // Each request gets a new branch and so forms its own transaction. The z9hG4bK prefix from
    // newBranch marks the branch as RFC 3261 style.
    m.addHeader("Via", "SIP/2.0/WSS " + m_viaHost + ";branch=" + newBranch());
    m.addHeader("Max-Forwards", "70");
    for (const std::string &route : fields.routes)
        m.addHeader("Route", route);
    m.addHeader("From", fields.from);
    m.addHeader("To", fields.to);
    m.addHeader("Call-ID", fields.callId);
    // The method follows the number: cseq 2 for a BYE gives "2 BYE".
    m.addHeader("CSeq", std::to_string(fields.cseq) + " " + fields.method);
    if (fields.contact)
        m.addHeader("Contact", "<" + contactUri() + ">");
    if (!m_config.userAgent.empty())
        m.addHeader("User-Agent", m_config.userAgent);
    // ACK and CANCEL carry no Allow; every other method lists kAllow.
    if (fields.method != "ACK" && fields.method != "CANCEL")
        m.addHeader("Allow", std::string(kAllow));
    for (const SipHeader &h : fields.headers)
        m.addHeader(h.name, h.value);
    // Content-Type and the body are added only when a body exists, and an empty contentType
    // defaults to SDP.
    if (!fields.body.empty()) {
        m.addHeader("Content-Type", fields.contentType.empty() ? std::string("application/sdp") : fields.contentType);
        m.setBody(fields.body);
    }
    return m;
}

SipMessage RequestBuilder::response(const SipMessage &request, int status, std::string_view reason,
                                    std::string_view toTag) const
{
    // An empty reason takes the standard phrase, and a code with no known phrase gets "Unknown".
    if (reason.empty())
        reason = reasonPhrase(status);
    SipMessage r = SipMessage::response(status, std::string(reason.empty() ? "Unknown" : reason));
    // Every Via is copied in order, so the response retraces the request's path.
    for (const SipHeader &h : request.headers())
        if (h.name == "Via")
            r.addHeader("Via", h.value);
    if (const auto from = request.header("From"))
        r.addHeader("From", std::string(*from));
    if (const auto to = request.header("To")) {
        std::string value(*to);
        const auto parsed = request.to();
        // The tag is added only to responses above 100 whose To parsed and had no tag. A To that
        // fails to parse is echoed unchanged.
        if (!toTag.empty() && status > 100 && parsed && !parsed->tag())
            value += ";tag=" + std::string(toTag);
        r.addHeader("To", std::move(value));
    }
    if (const auto callId = request.header("Call-ID"))
        r.addHeader("Call-ID", std::string(*callId));
    if (const auto cseq = request.header("CSeq"))
        r.addHeader("CSeq", std::string(*cseq));
    // Only a 405 lists Allow here.
    if (status == 405)
        r.addHeader("Allow", std::string(kAllow));
    return r;
}

SipMessage RequestBuilder::dialogResponse(const SipMessage &request, int status, std::string_view reason,
                                          std::string_view toTag) const
{
    SipMessage r = response(request, status, reason, toTag);
    // Record-Route values are copied in the request's order.
    for (const SipHeader &h : request.headers())
        if (h.name == "Record-Route")
            r.addHeader("Record-Route", h.value);
    r.addHeader("Contact", "<" + contactUri() + ">");
    r.addHeader("Allow", std::string(kAllow));
    return r;
}

std::optional<std::string> responseToBrokenRequest(std::string_view frame, int status, std::string_view reason)
{
    // The start line must look like a request: "METHOD SP ...".
    const std::size_t firstEnd = frame.find('\n');
    // With no newline at all, the whole frame counts as the start line.
    const std::string_view start = frame.substr(0, firstEnd);
    const std::size_t space = start.find(' ');
    // A response's start line ("SIP/2.0 200 OK") also begins with a token and a space, hence the
    // separate SIP/ test. A leading space or a non-token method also rejects the frame.
    if (space == std::string_view::npos || space == 0 || !text::isToken(start.substr(0, space))
        || start.substr(0, 4) == "SIP/")
        return std::nullopt;

    std::vector<SipHeader> vias;
    std::optional<std::string> from, to, callId, cseq;
    std::size_t pos = firstEnd == std::string_view::npos ? frame.size() : firstEnd + 1;
    std::vector<SipHeader> lines;
    // Header lines are read up to the first empty line, so the body is never scanned. CRLF and a
    // bare LF both end a line.
    while (pos < frame.size()) {
        std::size_t end = frame.find('\n', pos);
        if (end == std::string_view::npos)
            end = frame.size();
        std::string_view line = frame.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            break;
        // A line starting with a space or tab continues the previous header and is joined to its
        // value with one space. Such a line before any header is dropped.
        if (line.front() == ' ' || line.front() == '\t') {
            if (!lines.empty())
                lines.back().value += " " + std::string(text::trim(line));
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = text::trim(line.substr(0, colon));
        if (!text::isToken(name))
            continue;
        // Names are canonicalized before they are stored, and the loop below compares against one
        // spelling per header.
        lines.push_back({canonicalHeaderName(name), std::string(text::trim(line.substr(colon + 1)))});
    }
    // Every Via is kept, but only the first From, To, Call-ID and CSeq; later duplicates are
    // ignored.
    for (SipHeader &h : lines) {
        if (h.name == "Via")
            vias.push_back(h);
        else if (h.name == "From" && !from)
            from = h.value;
        else if (h.name == "To" && !to)
            to = h.value;
        else if (h.name == "Call-ID" && !callId)
            callId = h.value;
        else if (h.name == "CSeq" && !cseq)
            cseq = h.value;
    }
    // At least one Via and all four other headers, each non-empty, are needed to address a
    // response at all.
    if (vias.empty() || !from || !to || !callId || !cseq || from->empty() || to->empty() || callId->empty()
        || cseq->empty())
        return std::nullopt;
    // Values that would break the response's own lines are not echoed.
    for (const std::string *v : {&*from, &*to, &*callId, &*cseq})
        if (v->find_first_of("\r\n") != std::string::npos)
            return std::nullopt;
    for (const SipHeader &h : vias)
        if (h.value.find_first_of("\r\n") != std::string::npos)
            return std::nullopt;

    // An empty reason, or one with a line break, gets the standard phrase, and a code with none
    // becomes "Bad Request".
    std::string phrase(reason);
    if (phrase.empty() || phrase.find_first_of("\r\n") != std::string::npos)
        phrase = std::string(reasonPhrase(status));
    SipMessage r = SipMessage::response(status, phrase.empty() ? "Bad Request" : phrase);
    for (SipHeader &h : vias)
        r.addHeader("Via", h.value);
    r.addHeader("From", *from);
    r.addHeader("To", *to);
    r.addHeader("Call-ID", *callId);
    r.addHeader("CSeq", *cseq);
    // Echoed headers that are themselves broken (a CSeq without a method, an
    // unterminated From) would make a response the peer cannot read: drop.
    std::string out = r.serialize();
    if (!SipParser::parse(out).ok())
        return std::nullopt;
    return out;
}

} // namespace tellwick::sip
