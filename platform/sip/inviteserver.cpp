#include "sip/invitesession.h"

#include "sip/nameaddr.h"
#include "sip/siptext.h"

// The UAS side of INVITE sessions and the requests that arrive in a dialog.
namespace tellwick::sip {

namespace {

bool hasSdpBody(const SipMessage &m)
{
    return !m.body().empty();
}

// A body we cannot read as SDP gets 415 (RFC 3261 21.4.16).
bool unsupportedBody(const SipMessage &m)
{
    if (m.body().empty())
        return false;
    const auto type = m.header("Content-Type");
    if (!type)
        return false;
    std::string_view t = *type;
    t = text::trim(t.substr(0, t.find(';')));
    return !text::equalsIgnoreCase(t, "application/sdp");
}

} // namespace

void InviteSessions::onInvite(const SipMessage &request, const std::string &key, Millis now)
{
    if (unsupportedBody(request)) {
        SipMessage r = m_context.builder.response(request, 415, {}, m_context.builder.newTag());
        r.addHeader("Accept", "application/sdp");
        m_context.servers.respond(key, std::move(r), now);
        return;
    }
    const std::string localTag = m_context.builder.newTag();
    auto dialog = Dialog::asServer(request, localTag);
    const auto from = request.from();
    if (!dialog || !from) {
        m_context.servers.respond(key, m_context.builder.response(request, 400, "Missing From tag", localTag), now);
        return;
    }
    auto s = std::make_unique<InviteSession>();
    s->id = m_nextId++;
    s->direction = CallDirection::Incoming;
    s->state = InviteSession::State::Ringing;
    s->callId = dialog->callId;
    s->localTag = localTag;
    s->remoteUri = from->uriText();
    s->remoteSdp = request.body();
    s->dialog = std::move(dialog);
    s->inviteKey = key;
    s->offerlessInvite = !hasSdpBody(request);
    const CallId id = s->id;
    m_sessions[id] = std::move(s);

    m_context.servers.respond(key, m_context.builder.dialogResponse(request, 180, "Ringing", localTag), now);
    m_context.emit(event::IncomingCall{id, from->uriText(), from->displayName(), request.body()});
}

bool InviteSessions::onCancel(const SipMessage &cancel, const std::string &key, Millis now)
{
    const std::string inviteKey = ServerTransactions::keyOf(cancel, true);
    if (!m_context.servers.exists(inviteKey))
        return false;
    m_context.servers.respond(key, m_context.builder.response(cancel, 200), now);
    for (auto &[id, s] : m_sessions) {
        if (s->inviteKey != inviteKey)
            continue;
        if (s->state == InviteSession::State::Ringing && !m_context.servers.finished(inviteKey)) {
            if (const SipMessage *invite = m_context.servers.request(inviteKey))
                m_context.servers.respond(inviteKey, m_context.builder.response(*invite, 487, {}, s->localTag), now);
            fail(*s, Originator::Remote, 0, "Canceled");
        }
        break;
    }
    return true;
}

bool InviteSessions::onDialogRequest(const SipMessage &request, const std::string &key, Millis now)
{
    const auto to = request.to();
    const auto from = request.from();
    const auto cseq = request.cseq();
    if (!to || !from || !cseq || !to->tag())
        return false;
    InviteSession *s = findByDialog(request.callId().value_or(std::string()), *to->tag());
    if (!s || !s->dialog)
        return false;
    if (s->dialog->remoteTag != from->tag().value_or(std::string()))
        return false;
    if (!s->dialog->acceptRemoteCSeq(cseq->number)) {
        m_context.servers.respond(key, m_context.builder.response(request, 500, "Server Internal Error"), now);
        return true;
    }
    const std::string &method = request.method();
    if (method == "BYE")
        onBye(*s, request, key, now);
    else if (method == "INVITE")
        onReinvite(*s, request, key, now);
    else if (method == "UPDATE")
        onUpdate(*s, request, key, now);
    else if (method == "REFER")
        onRefer(*s, request, key, now);
    else if (method == "NOTIFY")
        onNotify(*s, request, key, now);
    else
        return false;
    return true;
}

void InviteSessions::onAck(const SipMessage &ack, Millis /*now*/)
{
    const auto to = ack.to();
    const auto cseq = ack.cseq();
    if (!to || !to->tag() || !cseq)
        return;
    InviteSession *s = findByDialog(ack.callId().value_or(std::string()), *to->tag());
    if (!s || !s->pending2xx || s->pending2xxCSeq != cseq->number)
        return;
    s->pending2xx.reset();
    if (s->pending2xxWantsAnswer) {
        // Empty when the ACK lacks the answer it owes: the caller ends the call.
        if (!ack.body().empty())
            s->remoteSdp = ack.body();
        m_context.emit(event::RemoteAnswer{s->id, ack.body()});
    }
    s->pending2xxWantsAnswer = false;
    if (s->state == InviteSession::State::Answered) {
        s->state = InviteSession::State::Confirmed;
        m_context.emit(event::Confirmed{s->id});
    }
}

// A new offer while the session cannot take one: 491 on glare with our own
// re-offer (RFC 3261 14.2) or before the session is confirmed, 500 with
// Retry-After while an earlier offer or our 2xx is still unanswered.
bool InviteSessions::refusedAsOverlapping(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    if (s.state != InviteSession::State::Confirmed || s.reofferPending) {
        m_context.servers.respond(key, m_context.builder.response(request, 491, "Request Pending"), now);
        return true;
    }
    if (!s.remoteOfferKey.empty() || s.pending2xx) {
        SipMessage r = m_context.builder.response(request, 500, "Server Internal Error");
        r.addHeader("Retry-After", "1");
        m_context.servers.respond(key, std::move(r), now);
        return true;
    }
    return false;
}

void InviteSessions::onReinvite(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    if (refusedAsOverlapping(s, request, key, now))
        return;
    if (unsupportedBody(request)) {
        SipMessage r = m_context.builder.response(request, 415);
        r.addHeader("Accept", "application/sdp");
        m_context.servers.respond(key, std::move(r), now);
        return;
    }
    s.dialog->refreshTarget(request);
    s.remoteOfferKey = key;
    s.remoteOfferMethod = "INVITE";
    s.remoteOfferHadSdp = hasSdpBody(request);
    s.sdpBeforeOffer = s.remoteSdp;
    if (s.remoteOfferHadSdp)
        s.remoteSdp = request.body();
    m_context.emit(event::RemoteOffer{s.id, "INVITE", request.body()});
}

void InviteSessions::onUpdate(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    s.dialog->refreshTarget(request);
    if (!hasSdpBody(request)) {
        // A target refresh only.
        m_context.servers.respond(key, m_context.builder.dialogResponse(request, 200, "OK", s.localTag), now);
        return;
    }
    if (refusedAsOverlapping(s, request, key, now))
        return;
    s.remoteOfferKey = key;
    s.remoteOfferMethod = "UPDATE";
    s.remoteOfferHadSdp = true;
    s.sdpBeforeOffer = s.remoteSdp;
    s.remoteSdp = request.body();
    m_context.emit(event::RemoteOffer{s.id, "UPDATE", request.body()});
}

void InviteSessions::onBye(InviteSession &s, const SipMessage &request, const std::string &key, Millis now)
{
    m_context.servers.respond(key, m_context.builder.response(request, 200), now);
    // Requests of the session still waiting for an answer end with it (15.1.2).
    if (s.state == InviteSession::State::Ringing && !m_context.servers.finished(s.inviteKey))
        if (const SipMessage *invite = m_context.servers.request(s.inviteKey))
            m_context.servers.respond(s.inviteKey, m_context.builder.response(*invite, 487, {}, s.localTag), now);
    if (!s.remoteOfferKey.empty() && !m_context.servers.finished(s.remoteOfferKey))
        if (const SipMessage *pending = m_context.servers.request(s.remoteOfferKey))
            m_context.servers.respond(s.remoteOfferKey, m_context.builder.response(*pending, 487), now);
    if (s.state == InviteSession::State::Confirmed || s.state == InviteSession::State::Answered)
        end(s, Originator::Remote, "BYE");
    else
        fail(s, Originator::Remote, 0, "BYE");
}

} // namespace tellwick::sip
