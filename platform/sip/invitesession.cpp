#include "sip/invitesession.h"

#include "sip/nameaddr.h"
#include "sip/sipuri.h"

#include <algorithm>

// The commands and the UAC side of INVITE sessions. The UAS side is in
// inviteserver.cpp, REFER and NOTIFY in refer.cpp.
namespace tellwick::sip {

namespace {

std::string topBranch(const SipMessage &m)
{
    const auto vias = m.vias();
    return vias.empty() ? std::string() : vias.front().branch().value_or(std::string());
}

bool isSipUri(std::string_view text)
{
    const auto uri = SipUri::parse(text);
    return uri && uri->scheme() != SipUri::Scheme::Tel;
}

} // namespace

std::string statusText(const SipMessage &response)
{
    return std::to_string(response.statusCode()) + " " + response.reasonPhrase();
}

InviteSession *InviteSessions::find(CallId id)
{
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

const InviteSession *InviteSessions::session(CallId id) const
{
    const auto it = m_sessions.find(id);
    return it == m_sessions.end() ? nullptr : it->second.get();
}

InviteSession *InviteSessions::findByDialog(const std::string &callId, const std::string &localTag)
{
    for (auto &[id, s] : m_sessions)
        if (s->callId == callId && s->localTag == localTag)
            return s.get();
    return nullptr;
}

// --- commands -----------------------------------------------------------------

std::optional<CallId> InviteSessions::invite(std::string_view target, std::string_view sdp, Millis now)
{
    if (!m_context.transportUp || !isSipUri(target))
        return std::nullopt;
    auto s = std::make_unique<InviteSession>();
    s->id = m_nextId++;
    s->direction = CallDirection::Outgoing;
    s->state = InviteSession::State::Calling;
    s->callId = m_context.builder.newCallId();
    s->localTag = m_context.builder.newTag();
    s->remoteUri = std::string(target);
    s->auth = std::make_unique<Authenticator>(
        DigestCredentials{m_context.config.authUser, m_context.config.password},
        [this] { return m_context.builder.random(16); });

    RequestBuilder::Fields fields;
    fields.method = "INVITE";
    fields.requestUri = std::string(target);
    fields.from = m_context.builder.localAddress(s->localTag);
    fields.to = "<" + std::string(target) + ">";
    fields.callId = s->callId;
    fields.cseq = 1;
    fields.contact = true;
    fields.body = std::string(sdp);
    s->invite = m_context.builder.request(fields);

    InviteSession &session = *s;
    const CallId id = s->id;
    m_sessions[id] = std::move(s);
    sendInvite(session, now);
    return id;
}

void InviteSessions::sendInvite(InviteSession &s, Millis now)
{
    const CallId id = s.id;
    m_context.clients.start(s.invite, now, [this, id](const SipMessage *r, Millis t) { onInviteResponse(id, r, t); });
}

bool InviteSessions::answer(CallId id, std::string_view sdp, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->direction != CallDirection::Incoming || s->state != InviteSession::State::Ringing)
        return false;
    const SipMessage *invite = m_context.servers.request(s->inviteKey);
    if (!invite || m_context.servers.finished(s->inviteKey))
        return false;
    SipMessage ok = m_context.builder.dialogResponse(*invite, 200, "OK", s->localTag);
    if (!sdp.empty()) {
        ok.addHeader("Content-Type", "application/sdp");
        ok.setBody(std::string(sdp));
    }
    s->state = InviteSession::State::Answered;
    s->pending2xxWantsAnswer = s->offerlessInvite;
    m_context.servers.respond(s->inviteKey, ok, now);
    startRetransmit(*s, std::move(ok), now);
    return true;
}

bool InviteSessions::reject(CallId id, int status, std::string_view reason, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->direction != CallDirection::Incoming || s->state != InviteSession::State::Ringing || status < 300
        || status > 699)
        return false;
    const SipMessage *invite = m_context.servers.request(s->inviteKey);
    if (!invite)
        return false;
    SipMessage r = m_context.builder.response(*invite, status, reason, s->localTag);
    const std::string cause = std::to_string(status) + " " + r.reasonPhrase();
    m_context.servers.respond(s->inviteKey, std::move(r), now);
    fail(*s, Originator::Local, status, cause);
    return true;
}

bool InviteSessions::hangup(CallId id, Millis now)
{
    InviteSession *s = find(id);
    if (!s)
        return false;
    switch (s->state) {
    case InviteSession::State::Calling:
        // RFC 3261 9.1: no CANCEL before a provisional response; it goes out
        // when one arrives.
        s->hangupRequested = true;
        if (s->provisional && !s->cancelSent)
            sendCancel(*s, now);
        return true;
    case InviteSession::State::Ringing:
        return reject(id, 480, "Temporarily Unavailable", now);
    case InviteSession::State::Answered:
    case InviteSession::State::Confirmed:
        if (!s->remoteOfferKey.empty() && !m_context.servers.finished(s->remoteOfferKey)) {
            if (const SipMessage *pending = m_context.servers.request(s->remoteOfferKey))
                m_context.servers.respond(s->remoteOfferKey, m_context.builder.response(*pending, 487), now);
        }
        if (s->dialog)
            sendBye(*s->dialog, now);
        end(*s, Originator::Local, "BYE");
        return true;
    }
    return false;
}

bool InviteSessions::reoffer(CallId id, std::string_view sdp, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->state != InviteSession::State::Confirmed || !s->dialog || s->reofferPending
        || !s->remoteOfferKey.empty() || s->pending2xx)
        return false;
    s->reofferPending = true;
    s->reofferSdp = std::string(sdp);
    s->reofferRetried = false;
    sendReoffer(*s, now);
    return true;
}

void InviteSessions::sendReoffer(InviteSession &s, Millis now)
{
    RequestBuilder::Fields fields = dialogFields(*s.dialog, "INVITE");
    fields.contact = true;
    fields.body = s.reofferSdp;
    const std::uint32_t cseq = fields.cseq;
    m_context.clients.start(m_context.builder.request(fields), now, [this, id = s.id, cseq](const SipMessage *r, Millis t) {
        onReofferResponse(id, cseq, r, t);
    });
}

Millis InviteSessions::glareWait(const InviteSession &s) const
{
    // RFC 3261 14.1: the side that chose the Call-ID (placed the call) waits
    // 2.1 to 4 s, the other side 0 to 2 s, in steps of 10 ms.
    unsigned spread = 0;
    for (const unsigned char c : m_context.builder.random(4))
        spread = spread * 31 + c;
    if (s.direction == CallDirection::Outgoing)
        return Millis(2100 + 10 * (spread % 191));
    return Millis(10 * (spread % 201));
}

bool InviteSessions::answerOffer(CallId id, std::string_view sdp, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->remoteOfferKey.empty())
        return false;
    const SipMessage *request = m_context.servers.request(s->remoteOfferKey);
    if (!request || m_context.servers.finished(s->remoteOfferKey)) {
        s->remoteOfferKey.clear();
        return false;
    }
    SipMessage ok = m_context.builder.dialogResponse(*request, 200, "OK", s->localTag);
    if (!sdp.empty()) {
        ok.addHeader("Content-Type", "application/sdp");
        ok.setBody(std::string(sdp));
    }
    const bool isInvite = s->remoteOfferMethod == "INVITE";
    const std::string key = std::move(s->remoteOfferKey);
    s->remoteOfferKey.clear();
    m_context.servers.respond(key, ok, now);
    if (isInvite) {
        s->pending2xxWantsAnswer = !s->remoteOfferHadSdp;
        startRetransmit(*s, std::move(ok), now);
    }
    return true;
}

bool InviteSessions::rejectOffer(CallId id, Millis now)
{
    InviteSession *s = find(id);
    if (!s || s->remoteOfferKey.empty() || s->state != InviteSession::State::Confirmed)
        return false;
    const std::string key = std::move(s->remoteOfferKey);
    s->remoteOfferKey.clear();
    s->remoteSdp = std::move(s->sdpBeforeOffer);
    s->sdpBeforeOffer.clear();
    const SipMessage *request = m_context.servers.request(key);
    if (!request || m_context.servers.finished(key))
        return false;
    m_context.servers.respond(key, m_context.builder.dialogResponse(*request, 488, "Not Acceptable Here", s->localTag), now);
    return true;
}

// --- UAC side -----------------------------------------------------------------

void InviteSessions::onInviteResponse(CallId id, const SipMessage *response, Millis now)
{
    InviteSession *s = find(id);
    if (!s) {
        // The call is over; a 2xx still arriving (a fork) is ACKed and ended.
        if (response && response->statusCode() >= 200 && response->statusCode() < 300) {
            const auto cseq = response->cseq();
            if (const SipMessage *invite = m_context.clients.request(topBranch(*response), "INVITE"); invite && cseq)
                if (auto d = Dialog::asClient(*invite, *response))
                    ackAndBye(std::move(*d), cseq->number, now);
        }
        return;
    }
    if (!response) {
        if (s->state == InviteSession::State::Calling) {
            if (s->hangupRequested)
                fail(*s, Originator::Local, 0, "Canceled");
            else
                fail(*s, Originator::System, 0, "Request timeout");
        }
        return;
    }
    const int status = response->statusCode();
    const auto cseq = response->cseq();
    const std::uint32_t cseqNumber = cseq ? cseq->number : 0;

    if (status < 200) {
        if (s->state != InviteSession::State::Calling)
            return;
        s->provisional = true;
        if (status > 100) {
            const auto to = response->to();
            if (to && to->tag()) {
                if (!s->dialog) {
                    s->dialog = Dialog::asClient(s->invite, *response);
                } else if (s->dialog->remoteTag == *to->tag()) {
                    s->dialog->refreshTarget(*response);
                }
            }
            if (!response->body().empty())
                s->remoteSdp = response->body();
            m_context.emit(event::Progress{id, status, response->reasonPhrase(), response->body()});
        }
        if (s->hangupRequested && !s->cancelSent)
            sendCancel(*s, now);
        return;
    }

    if (status < 300) {
        auto d = Dialog::asClient(s->invite, *response);
        if (!d)
            return; // a 2xx without a To tag makes no dialog; nothing to ACK it to
        if (s->state != InviteSession::State::Calling) {
            if (s->dialog && s->dialog->remoteTag == d->remoteTag) {
                // The 2xx again: our ACK again (a later re-INVITE's ACK has another CSeq).
                const auto ackCSeq = s->lastAck ? s->lastAck->cseq() : std::nullopt;
                m_context.send(ackCSeq && ackCSeq->number == cseqNumber ? *s->lastAck : ackFor(*s->dialog, cseqNumber));
            } else {
                ackAndBye(std::move(*d), cseqNumber, now);
            }
            return;
        }
        if (s->hangupRequested) {
            // The 2xx crossed our CANCEL: the call is answered, so end it.
            ackAndBye(std::move(*d), cseqNumber, now);
            fail(*s, Originator::Local, 0, "Canceled");
            return;
        }
        s->dialog = std::move(*d);
        s->lastAck = ackFor(*s->dialog, cseqNumber);
        m_context.send(*s->lastAck);
        if (!response->body().empty())
            s->remoteSdp = response->body();
        s->state = InviteSession::State::Confirmed;
        s->cancelDeadline.reset();
        m_context.emit(event::Accepted{id, response->body()});
        m_context.emit(event::Confirmed{id});
        return;
    }

    if (s->state != InviteSession::State::Calling)
        return;
    if ((status == 401 || status == 407) && !s->hangupRequested) {
        const auto result = s->auth->respond(*response, "INVITE", s->invite.requestUri(), s->invite.body());
        if (result.ok() && !result.headers.empty()) {
            // The same Call-ID and From tag, the next CSeq after our own
            // request's (never the number the response claims), a new branch.
            const auto sentCSeq = s->invite.cseq();
            SipMessage again = s->invite;
            again.setHeader("Via", "SIP/2.0/WSS " + m_context.builder.viaHost() + ";branch=" + m_context.builder.newBranch());
            again.setHeader("CSeq", std::to_string((sentCSeq ? sentCSeq->number : 1) + 1) + " INVITE");
            // Keep the header order: the credentials go before the body's headers.
            again.removeHeader("Content-Type");
            for (const SipHeader &h : result.headers)
                again.setHeader(h.name, h.value);
            if (!again.body().empty())
                again.addHeader("Content-Type", "application/sdp");
            s->invite = std::move(again);
            s->provisional = false;
            s->dialog.reset();
            sendInvite(*s, now);
            return;
        }
    }
    if (s->hangupRequested)
        fail(*s, Originator::Local, status, "Canceled");
    else
        fail(*s, Originator::Remote, status, statusText(*response));
}

void InviteSessions::sendCancel(InviteSession &s, Millis now)
{
    // RFC 3261 9.1: the INVITE's Request-URI, top Via, Call-ID, From, To,
    // Route and CSeq number.
    const SipMessage &invite = s.invite;
    SipMessage cancel = SipMessage::request("CANCEL", invite.requestUri());
    if (const auto via = invite.header("Via"))
        cancel.addHeader("Via", std::string(*via));
    cancel.addHeader("Max-Forwards", "70");
    for (std::string_view route : invite.headerValues("Route"))
        cancel.addHeader("Route", std::string(route));
    for (const char *name : {"From", "To", "Call-ID"})
        if (const auto v = invite.header(name))
            cancel.addHeader(name, std::string(*v));
    const auto cseq = invite.cseq();
    cancel.addHeader("CSeq", std::to_string(cseq ? cseq->number : 1) + " CANCEL");
    if (!m_context.config.userAgent.empty())
        cancel.addHeader("User-Agent", m_context.config.userAgent);
    s.cancelSent = true;
    // The INVITE's final response should follow; if it never does, the call
    // ends anyway after 64*T1 (RFC 3261 9.1).
    s.cancelDeadline = now + kTimerB;
    m_context.clients.start(cancel, now, nullptr);
}

RequestBuilder::Fields InviteSessions::dialogFields(Dialog &dialog, std::string method) const
{
    RequestBuilder::Fields fields;
    const Dialog::Routing routing = dialog.routing();
    fields.method = std::move(method);
    fields.requestUri = routing.requestUri;
    fields.routes = routing.routes;
    fields.from = dialog.localAddress;
    fields.to = dialog.remoteAddress;
    fields.callId = dialog.callId;
    fields.cseq = ++dialog.localCSeq;
    return fields;
}

SipMessage InviteSessions::ackFor(const Dialog &dialog, std::uint32_t cseq) const
{
    Dialog copy = dialog;
    RequestBuilder::Fields fields = dialogFields(copy, "ACK");
    fields.cseq = cseq;
    return m_context.builder.request(fields);
}

void InviteSessions::sendBye(Dialog &dialog, Millis now)
{
    m_context.clients.start(m_context.builder.request(dialogFields(dialog, "BYE")), now, nullptr);
}

void InviteSessions::ackAndBye(Dialog dialog, std::uint32_t cseq, Millis now)
{
    m_context.send(ackFor(dialog, cseq));
    sendBye(dialog, now);
}

void InviteSessions::onReofferResponse(CallId id, std::uint32_t cseq, const SipMessage *response, Millis now)
{
    InviteSession *s = find(id);
    if (!s || !s->dialog)
        return;
    if (response && response->statusCode() < 200)
        return;
    if (response && response->statusCode() < 300) {
        if (!s->reofferPending) {
            // A repeated 2xx: the ACK again.
            if (s->lastAck)
                if (const auto c = s->lastAck->cseq(); c && c->number == cseq)
                    m_context.send(*s->lastAck);
            return;
        }
        s->reofferPending = false;
        s->dialog->refreshTarget(*response);
        s->lastAck = ackFor(*s->dialog, cseq);
        m_context.send(*s->lastAck);
        if (!response->body().empty())
            s->remoteSdp = response->body();
        m_context.emit(event::ReofferAnswered{id, response->body()});
        return;
    }
    if (!s->reofferPending)
        return;
    if (response && response->statusCode() == 491 && !s->reofferRetried) {
        // Both sides offered at once: ours goes again once, after a wait
        // that lets one of the two go first. Until then the session still
        // counts as offering, so a crossing re-INVITE gets 491 too.
        s->reofferRetried = true;
        s->reofferRetryAt = now + glareWait(*s);
        return;
    }
    s->reofferPending = false;
    if (!response)
        m_context.emit(event::ReofferFailed{id, 408, "Request Timeout"});
    else
        m_context.emit(event::ReofferFailed{id, response->statusCode(), response->reasonPhrase()});
}

// --- both sides ---------------------------------------------------------------

void InviteSessions::startRetransmit(InviteSession &s, SipMessage ok, Millis now)
{
    const auto cseq = ok.cseq();
    s.pending2xxCSeq = cseq ? cseq->number : 0;
    s.pending2xx = std::move(ok);
    s.retransmitInterval = kT1;
    s.retransmitAt = now + kT1;
    s.ackDeadline = now + kTimerB;
}

void InviteSessions::fail(InviteSession &s, Originator originator, int status, std::string cause)
{
    m_context.emit(event::Failed{s.id, originator, status, std::move(cause)});
    erase(s.id);
}

void InviteSessions::end(InviteSession &s, Originator originator, std::string cause)
{
    m_context.emit(event::Ended{s.id, originator, std::move(cause)});
    erase(s.id);
}

void InviteSessions::tick(Millis now)
{
    std::vector<CallId> ids;
    for (const auto &[id, s] : m_sessions)
        ids.push_back(id);
    for (CallId id : ids) {
        InviteSession *s = find(id);
        if (!s)
            continue;
        if (s->cancelDeadline && *s->cancelDeadline <= now && s->state == InviteSession::State::Calling) {
            // No final response 64*T1 after our CANCEL: the INVITE is given up (9.1).
            m_context.clients.abandon(topBranch(s->invite), "INVITE");
            fail(*s, Originator::Local, 0, "Canceled");
            continue;
        }
        if (s->reofferRetryAt && *s->reofferRetryAt <= now) {
            s->reofferRetryAt.reset();
            if (s->state == InviteSession::State::Confirmed && s->dialog && s->remoteOfferKey.empty() && !s->pending2xx)
                sendReoffer(*s, now);
            else {
                s->reofferPending = false;
                m_context.emit(event::ReofferFailed{id, 491, "Request Pending"});
            }
        }
        if (!s->pending2xx)
            continue;
        if (s->ackDeadline <= now) {
            // No ACK for our 2xx within 64*T1: the session is over (13.3.1.4).
            s->pending2xx.reset();
            if (s->dialog)
                sendBye(*s->dialog, now);
            if (s->state == InviteSession::State::Answered)
                fail(*s, Originator::System, 0, "No ACK");
            else
                end(*s, Originator::System, "No ACK");
            continue;
        }
        if (s->retransmitAt <= now) {
            m_context.send(*s->pending2xx);
            s->retransmitInterval = std::min(s->retransmitInterval * 2, kT2);
            s->retransmitAt = now + s->retransmitInterval;
        }
    }
}

std::optional<Millis> InviteSessions::nextDeadline() const
{
    std::optional<Millis> best;
    const auto consider = [&best](Millis t) {
        if (!best || t < *best)
            best = t;
    };
    for (const auto &[id, s] : m_sessions) {
        if (s->cancelDeadline && s->state == InviteSession::State::Calling)
            consider(*s->cancelDeadline);
        if (s->pending2xx) {
            consider(s->retransmitAt);
            consider(s->ackDeadline);
        }
        if (s->reofferRetryAt)
            consider(*s->reofferRetryAt);
    }
    return best;
}

void InviteSessions::transportLost()
{
    std::vector<CallId> ids;
    for (const auto &[id, s] : m_sessions)
        ids.push_back(id);
    for (CallId id : ids) {
        InviteSession *s = find(id);
        if (s->state == InviteSession::State::Confirmed || s->state == InviteSession::State::Answered)
            end(*s, Originator::System, "Transport lost");
        else
            fail(*s, Originator::System, 0, "Transport lost");
    }
}

} // namespace tellwick::sip
