#pragma once

#include "sip/nameaddr.h"
#include "sip/sipvia.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tellwick::sip {

// One header line: the name in its full RFC 3261 spelling (compact forms
// expanded; unknown names as received) and the value with line folds replaced
// by single spaces and surrounding whitespace removed.
struct SipHeader
{
    std::string name;
    std::string value;

    bool operator==(const SipHeader &) const = default;
};

struct CSeq
{
    std::uint32_t number = 0;
    std::string method;
};

// A SIP request or response. Headers stay in the order received; a header
// line that held a comma-separated list stays one line.
class SipMessage
{
public:
    static SipMessage request(std::string method, std::string requestUri);
    static SipMessage response(int statusCode, std::string reasonPhrase);

    bool isRequest() const { return m_isRequest; }
    bool isResponse() const { return !m_isRequest; }
    const std::string &method() const { return m_method; }
    const std::string &requestUri() const { return m_requestUri; }
    int statusCode() const { return m_statusCode; }
    const std::string &reasonPhrase() const { return m_reason; }

    const std::vector<SipHeader> &headers() const { return m_headers; }
    // First value of the header (full or compact name, any case).
    std::optional<std::string_view> header(std::string_view name) const;
    // Every value of the header in order; lines of list headers (Via, Contact,
    // Route, Record-Route, Allow, Supported, ...) are split at their commas.
    // A list line that cannot be split is returned whole.
    std::vector<std::string_view> headerValues(std::string_view name) const;
    int headerCount(std::string_view name) const;
    void addHeader(std::string_view name, std::string value);
    // Replaces every line of the header with one line (added at the end when absent).
    void setHeader(std::string_view name, std::string value);
    void removeHeader(std::string_view name);

    const std::string &body() const { return m_body; }
    void setBody(std::string body) { m_body = std::move(body); }

    // Typed views of the common headers; nullopt / empty when absent or malformed.
    std::vector<SipVia> vias() const;
    std::optional<NameAddr> from() const;
    std::optional<NameAddr> to() const;
    std::optional<std::string> callId() const;
    std::optional<CSeq> cseq() const;
    std::vector<NameAddr> contacts() const;
    std::vector<NameAddr> recordRoutes() const;
    std::vector<NameAddr> routes() const;
    std::optional<int> maxForwards() const;

    // RFC 3261 text: start line, "Name: value" lines in order, a
    // Content-Length that matches the body, an empty line, the body.
    std::string serialize() const;

private:
    friend class SipParser;

    bool m_isRequest = true;
    std::string m_method;
    std::string m_requestUri;
    int m_statusCode = 0;
    std::string m_reason;
    std::vector<SipHeader> m_headers;
    std::string m_body;
};

// The full spelling for a header name: compact forms expanded (RFC 3261
// section 7.3.3 and later extensions) and known names in their usual case.
std::string canonicalHeaderName(std::string_view name);
// Whether the header's grammar is a comma-separated list.
bool isListHeader(std::string_view canonicalName);

} // namespace tellwick::sip
