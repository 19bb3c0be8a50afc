#include "sip/invitesession.h"

#include "sip/nameaddr.h"
#include "sip/sipuri.h"
#include "sip/siptext.h"

// Call transfer by REFER (RFC 3515): our REFER and the NOTIFYs reporting on
// it, and a peer's REFER handed to the caller.
namespace tellwick::sip {

std::optional<int> sipfragStatus(std::string_view body)
{
    // "SIP/2.0 200 OK" on the first line.
    const std::string_view line = body.substr(0, body.find_first_of("\r\n"));
    constexpr std::string_view prefix = "SIP/2.0 ";
    if (line.size() < prefix.size() + 3 || !text::equalsIgnoreCase(line.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string_view code = line.substr(prefix.size(), 3);
    if (line.size() > prefix.size() + 3 && line[prefix.size() + 3] != ' ')
        return std::nullopt;
    const auto n = text::parseNumber(code, 699);
    if (!n || *n < 100)
        return std::nullopt;
    return int(*n);
}

bool InviteSessions::refer(CallId id, std::string_view target, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->state != InviteSession::State::Confirmed || !s->dialog || !SipUri::parse(target))
        return false;
    RequestBuilder::Fields fields = dialogFields(*s->dialog, "REFER");
    fields.contact = true;
    fields.headers.push_back({"Refer-To", "<" + std::string(target) + ">"});
    fields.headers.push_back({"Referred-By", "<" + m_context.config.aor + ">"});
    m_context.clients.start(m_context.builder.request(fields), now, [this, id](const SipMessage *r, Millis) {
        if (!find(id))
            return;
        if (!r) {
            m_context.emit(event::ReferProgress{id, 408, false, true});
            return;
        }
        const int status = r->statusCode();
        if (status < 200)
            return;
        m_context.emit(event::ReferProgress{id, status, false, status >= 300});
    });
    return true;
}

void InviteSessions::onRefer(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    const auto referTo = request.header("Refer-To");
    if (!referTo || s.state != InviteSession::State::Confirmed) {
        m_context.servers.respond(key, m_context.builder.response(request, referTo ? 403 : 400,
                                                                  referTo ? "Forbidden" : "Missing Refer-To"),
                                  now);
        return;
    }
    s.dialog->refreshTarget(request);
    std::string target(*referTo);
    if (const auto na = NameAddr::parse(*referTo))
        target = na->uriText();
    const RequestId rid = m_context.addPending(key, request, {}, s.id);
    m_context.emit(event::IncomingRefer{s.id, rid, std::move(target)});
}

void InviteSessions::referAccepted(CallId id, Millis now)
{
    InviteSession *s = find(id);
    if (!s || !s->dialog)
        return;
    s->referSubscription = true;
    notifyRefer(id, 100, now);
}

bool InviteSessions::notifyRefer(CallId id, int status, Millis now)
{
    InviteSession *s = find(id);
    if (!s || !s->dialog || !s->referSubscription || status < 100 || status > 699)
        return false;
    const bool final = status >= 200;
    RequestBuilder::Fields fields = dialogFields(*s->dialog, "NOTIFY");
    fields.contact = true;
    fields.headers.push_back({"Event", "refer"});
    fields.headers.push_back({"Subscription-State", final ? "terminated;reason=noresource" : "active;expires=60"});
    fields.contentType = "message/sipfrag;version=2.0";
    const std::string_view reason = reasonPhrase(status);
    fields.body = "SIP/2.0 " + std::to_string(status) + " " + std::string(reason.empty() ? "Unknown" : reason) + "\r\n";
    if (final)
        s->referSubscription = false;
    m_context.clients.start(m_context.builder.request(fields), now, nullptr);
    return true;
}

void InviteSessions::onNotify(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    const auto eventHeader = request.header("Event");
    std::string_view package = eventHeader ? *eventHeader : std::string_view();
    package = text::trim(package.substr(0, package.find(';')));
    if (!text::equalsIgnoreCase(package, "refer")) {
        m_context.servers.respond(key, m_context.builder.response(request, 489, "Bad Event"), now);
        return;
    }
    m_context.servers.respond(key, m_context.builder.response(request, 200), now);

    bool terminated = false;
    if (const auto state = request.header("Subscription-State")) {
        std::string_view v = *state;
        terminated = text::equalsIgnoreCase(text::trim(v.substr(0, v.find(';'))), "terminated");
    }
    const auto status = sipfragStatus(request.body());
    if (!status && !terminated)
        return;
    const int code = status.value_or(0);
    m_context.emit(event::ReferProgress{s.id, code, true, code >= 200 || terminated});
}

} // namespace tellwick::sip
