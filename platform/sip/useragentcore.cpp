#include "sip/useragentcore.h"

#include "sip/corecontext.h"
#include "sip/invitesession.h"
#include "sip/registration.h"
#include "sip/sipparser.h"

#include <algorithm>
#include <array>

namespace tellwick::sip {

namespace {

// Methods we know but do not accept: 405 with Allow.
constexpr std::array<std::string_view, 5> kRefusedMethods{"SUBSCRIBE", "PUBLISH", "INFO", "REGISTER", "PRACK"};
constexpr std::array<std::string_view, 9> kAcceptedMethods{"INVITE", "ACK",     "CANCEL",  "BYE",    "UPDATE",
                                                           "REFER",  "NOTIFY", "OPTIONS", "MESSAGE"};

bool contains(auto &list, std::string_view method)
{
    return std::find(list.begin(), list.end(), method) != list.end();
}

void earliest(std::optional<Millis> &best, std::optional<Millis> candidate)
{
    if (candidate && (!best || *candidate < *best))
        best = candidate;
}

} // namespace

struct UserAgentCore::Impl
{
    explicit Impl(UserAgentConfig config) : context(std::move(config)), registration(context), sessions(context) {}

    void onRequest(const SipMessage &request, Millis now);
    void respond(const SipMessage &request, const std::string &key, int status, Millis now)
    {
        context.servers.respond(key, context.builder.response(request, status, {}, context.builder.newTag()), now);
    }

    CoreContext context;
    Registration registration;
    InviteSessions sessions;
};

UserAgentCore::UserAgentCore(UserAgentConfig config) : d(std::make_unique<Impl>(std::move(config))) {}

UserAgentCore::~UserAgentCore() = default;

// --- transport -----------------------------------------------------------------

void UserAgentCore::transportUp(Millis now)
{
    d->context.transportUp = true;
    d->registration.start(now);
}

void UserAgentCore::transportDown(Millis /*now*/)
{
    d->context.transportUp = false;
    d->context.clients.clear();
    d->context.servers.clear();
    d->context.pending.clear();
    d->registration.forget();
    d->sessions.transportLost();
}

void UserAgentCore::receive(std::string_view frame, Millis now)
{
    ParseResult result = SipParser::parse(frame);
    if (!result.ok()) {
        if (!result.dropped())
            if (auto response = responseToBrokenRequest(frame, result.status(), result.reason()))
                d->context.outgoing.push_back(std::move(*response));
        return;
    }
    const SipMessage message = result.takeMessage();
    if (message.isResponse()) {
        d->context.clients.receive(message, now);
        return;
    }
    d->onRequest(message, now);
}

void UserAgentCore::Impl::onRequest(const SipMessage &request, Millis now)
{
    switch (context.servers.receive(request, now)) {
    case ServerTransactions::Match::Retransmission:
    case ServerTransactions::Match::AckAbsorbed:
        return;
    case ServerTransactions::Match::Ack:
        sessions.onAck(request, now);
        return;
    case ServerTransactions::Match::New:
        break;
    }

    const std::string key = context.servers.create(request);
    const std::string &method = request.method();
    if (contains(kRefusedMethods, method)) {
        respond(request, key, 405, now);
        return;
    }
    if (!contains(kAcceptedMethods, method)) {
        respond(request, key, 501, now);
        return;
    }
    if (const auto hops = request.maxForwards(); hops && *hops == 0 && method != "OPTIONS") {
        respond(request, key, 483, now);
        return;
    }
    // We implement no extension a peer could require (RFC 3261 8.2.2.3).
    if (method != "CANCEL") {
        std::string unsupported;
        for (std::string_view option : request.headerValues("Require")) {
            if (!unsupported.empty())
                unsupported += ", ";
            unsupported += option;
        }
        if (!unsupported.empty()) {
            SipMessage r = context.builder.response(request, 420, {}, context.builder.newTag());
            r.addHeader("Unsupported", unsupported);
            context.servers.respond(key, std::move(r), now);
            return;
        }
    }

    if (method == "CANCEL") {
        if (!sessions.onCancel(request, key, now))
            respond(request, key, 481, now);
        return;
    }
    if (method == "OPTIONS") {
        SipMessage r = context.builder.response(request, 200, {}, context.builder.newTag());
        r.addHeader("Allow", std::string(kAllow));
        r.addHeader("Accept", "application/sdp");
        context.servers.respond(key, std::move(r), now);
        return;
    }
    const auto to = request.to();
    const bool inDialog = to && to->tag();
    if (method == "MESSAGE") {
        const auto from = request.from();
        const std::string toTag = inDialog ? std::string() : context.builder.newTag();
        const RequestId id = context.addPending(key, request, toTag);
        context.emit(event::IncomingMessage{id, from ? from->uriText() : std::string(),
                                            std::string(request.header("Content-Type").value_or("")),
                                            request.body()});
        return;
    }
    if (inDialog) {
        if (!sessions.onDialogRequest(request, key, now))
            respond(request, key, 481, now);
        return;
    }
    if (method == "INVITE") {
        sessions.onInvite(request, key, now);
        return;
    }
    // BYE, UPDATE, NOTIFY or REFER outside any dialog.
    respond(request, key, 481, now);
}

void UserAgentCore::tick(Millis now)
{
    d->context.clients.tick(now);
    d->context.servers.tick(now);
    d->registration.tick(now);
    d->sessions.tick(now);
}

std::optional<Millis> UserAgentCore::nextDeadline() const
{
    std::optional<Millis> best;
    earliest(best, d->context.clients.nextDeadline());
    earliest(best, d->context.servers.nextDeadline());
    earliest(best, d->registration.nextDeadline());
    earliest(best, d->sessions.nextDeadline());
    return best;
}

std::vector<std::string> UserAgentCore::takeOutgoing()
{
    return std::exchange(d->context.outgoing, {});
}

std::vector<Event> UserAgentCore::takeEvents()
{
    return std::exchange(d->context.events, {});
}

// --- registration ----------------------------------------------------------------

bool UserAgentCore::registered() const
{
    return d->registration.registered();
}

void UserAgentCore::unregister(Millis now)
{
    d->registration.unregister(now);
}

// --- calls -------------------------------------------------------------------------

std::optional<CallId> UserAgentCore::invite(std::string_view target, std::string_view sdpOffer, Millis now)
{
    return d->sessions.invite(target, sdpOffer, now);
}

bool UserAgentCore::answer(CallId call, std::string_view sdpAnswer, Millis now)
{
    return d->context.transportUp && d->sessions.answer(call, sdpAnswer, now);
}

bool UserAgentCore::reject(CallId call, int status, std::string_view reason, Millis now)
{
    return d->context.transportUp && d->sessions.reject(call, status, reason, now);
}

bool UserAgentCore::hangup(CallId call, Millis now)
{
    return d->context.transportUp && d->sessions.hangup(call, now);
}

bool UserAgentCore::reoffer(CallId call, std::string_view sdpOffer, Millis now)
{
    return d->context.transportUp && d->sessions.reoffer(call, sdpOffer, now);
}

bool UserAgentCore::answerOffer(CallId call, std::string_view sdp, Millis now)
{
    return d->context.transportUp && d->sessions.answerOffer(call, sdp, now);
}

bool UserAgentCore::rejectOffer(CallId call, Millis now)
{
    return d->context.transportUp && d->sessions.rejectOffer(call, now);
}

bool UserAgentCore::refer(CallId call, std::string_view target, Millis now)
{
    return d->context.transportUp && d->sessions.refer(call, target, now);
}

bool UserAgentCore::respond(RequestId request, int status, std::string_view reason, Millis now)
{
    const auto it = d->context.pending.find(request);
    if (it == d->context.pending.end() || status < 100 || status > 699 || !d->context.transportUp)
        return false;
    const CoreContext::PendingRequest p = it->second;
    d->context.servers.respond(p.key, d->context.builder.response(p.request, status, reason, p.toTag), now);
    if (status >= 200)
        d->context.pending.erase(it);
    if (p.call && p.request.method() == "REFER" && status >= 200 && status < 300)
        d->sessions.referAccepted(p.call, now);
    return true;
}

bool UserAgentCore::notifyRefer(CallId call, int status, Millis now)
{
    return d->context.transportUp && d->sessions.notifyRefer(call, status, now);
}

bool UserAgentCore::sendMessage(std::string_view target, std::string_view contentType, std::string_view body,
                                Millis now)
{
    if (!d->context.transportUp || !SipUri::parse(target))
        return false;
    RequestBuilder::Fields fields;
    fields.method = "MESSAGE";
    fields.requestUri = std::string(target);
    fields.from = d->context.builder.localAddress(d->context.builder.newTag());
    fields.to = "<" + std::string(target) + ">";
    fields.callId = d->context.builder.newCallId();
    fields.cseq = 1;
    fields.contentType = contentType.empty() ? std::string("text/plain") : std::string(contentType);
    fields.body = std::string(body);
    d->context.clients.start(d->context.builder.request(fields), now, nullptr);
    return true;
}

// --- call facts --------------------------------------------------------------------

bool UserAgentCore::hasCall(CallId call) const
{
    return d->sessions.session(call) != nullptr;
}

std::optional<CallDirection> UserAgentCore::direction(CallId call) const
{
    const InviteSession *s = d->sessions.session(call);
    return s ? std::optional(s->direction) : std::nullopt;
}

bool UserAgentCore::established(CallId call) const
{
    const InviteSession *s = d->sessions.session(call);
    return s && s->state == InviteSession::State::Confirmed;
}

std::string UserAgentCore::remoteUri(CallId call) const
{
    const InviteSession *s = d->sessions.session(call);
    return s ? s->remoteUri : std::string();
}

std::string UserAgentCore::remoteSdp(CallId call) const
{
    const InviteSession *s = d->sessions.session(call);
    return s ? s->remoteSdp : std::string();
}

const std::string &UserAgentCore::viaHost() const
{
    return d->context.builder.viaHost();
}

std::string UserAgentCore::contactUri() const
{
    return d->context.builder.contactUri();
}

} // namespace tellwick::sip
