/*
 * Builds SIP dialog state from the request and response that create it, then keeps it current.
 * asClient and asServer fill in the identifiers, both addresses, the remote target, the route set
 * and the CSeq numbers. refreshTarget and acceptRemoteCSeq update the target and the remote
 * sequence as later requests arrive, and routing() turns the state into the Request-URI and Route
 * values of the next in-dialog request. contactTarget supplies the remote target from the first
 * Contact that parses.
 */
#include "sip/dialog.h"

#include "sip/nameaddr.h"

#include <algorithm>

namespace tellwick::sip {

namespace {

// Values are kept in the order the message lists them.
std::vector<std::string> recordRoutes(const SipMessage &m)
{
    std::vector<std::string> out;
    for (std::string_view v : m.headerValues("Record-Route"))
        out.emplace_back(v);
    return out;
}

} // namespace

std::string contactTarget(const SipMessage &message)
{
    // Contact values that do not parse or carry no URI are skipped, and the first usable one wins.
    for (std::string_view v : message.headerValues("Contact"))
        if (const auto na = NameAddr::parse(v); na && na->uri())
            return na->uriText();
    return {};
}

std::optional<Dialog> Dialog::asClient(const SipMessage &request, const SipMessage &response)
{
    const auto from = request.from();
    const auto to = response.to();
    const auto cseq = request.cseq();
    // Both tags are required, so a response without a To tag makes no dialog.
    if (!from || !to || !cseq || !from->tag() || !to->tag())
        return std::nullopt;
    Dialog d;
    d.callId = request.callId().value_or(std::string());
    d.localTag = *from->tag();
    d.remoteTag = *to->tag();
    d.localAddress = std::string(request.header("From").value_or(""));
    d.remoteAddress = std::string(response.header("To").value_or(""));
    d.remoteTarget = contactTarget(response);
    // When the response has no usable Contact, the request's own Request-URI becomes the target.
    if (d.remoteTarget.empty())
        d.remoteTarget = request.requestUri();
    d.routeSet = recordRoutes(response);
    // A client reverses the Record-Route list: "A, B" becomes the route set "B, A".
    std::reverse(d.routeSet.begin(), d.routeSet.end());
    d.localCSeq = cseq->number;
    return d;
}

std::optional<Dialog> Dialog::asServer(const SipMessage &request, const std::string &localTag)
{
    const auto from = request.from();
    const auto cseq = request.cseq();
    if (!from || !cseq || !from->tag())
        return std::nullopt;
    Dialog d;
    d.callId = request.callId().value_or(std::string());
    d.localTag = localTag;
    d.remoteTag = *from->tag();
    d.localAddress = std::string(request.header("To").value_or("")) + ";tag=" + localTag;
    d.remoteAddress = std::string(request.header("From").value_or(""));
    d.remoteTarget = contactTarget(request);
    // With no usable Contact, the URI of the From address is used instead.
    if (d.remoteTarget.empty()) {
        if (const auto na = NameAddr::parse(d.remoteAddress))
            d.remoteTarget = na->uriText();
    }
    d.routeSet = recordRoutes(request);
    d.remoteCSeq = cseq->number;
    return d;
}

void Dialog::refreshTarget(const SipMessage &message)
{
    std::string target = contactTarget(message);
    if (!target.empty())
        remoteTarget = std::move(target);
}

bool Dialog::acceptRemoteCSeq(std::uint32_t number)
{
    // The first number is always taken, and an equal number passes; only a lower one is refused.
    // With 5 last seen, 4 is refused while 5 and 6 are taken.
    if (remoteCSeq && number < *remoteCSeq)
        return false;
    remoteCSeq = number;
    return true;
}

Dialog::Routing Dialog::routing() const
{
    Routing r;
    if (!routeSet.empty()) {
        const auto first = NameAddr::parse(routeSet.front());
        const bool loose = first && first->uri() && first->uri()->param("lr");
        // A first route that fails to parse falls through to the loose form below.
        if (!loose && first) {
            // Strict routing: the first route becomes the Request-URI and the
            // remote target travels as the last Route.
            r.requestUri = first->uriText();
            // For example, a route set of "<sip:p1>" and "<sip:p2;lr>" with target sip:b gives
            // Request-URI sip:p1 and the Routes "<sip:p2;lr>" and "<sip:b>".
            r.routes.assign(routeSet.begin() + 1, routeSet.end());
            r.routes.push_back("<" + remoteTarget + ">");
            return r;
        }
    }
    r.requestUri = remoteTarget;
    r.routes = routeSet;
    return r;
}

} // namespace tellwick::sip
