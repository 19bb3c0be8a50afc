#pragma once

#include "sip/siptext.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The sans-I/O SIP user agent: registration, INVITE sessions both ways,
// in-dialog requests and REFER over one reliable message transport (a SIP
// WebSocket, RFC 7118). Frames and the current time go in; frames to send,
// the next deadline and events come out. No sockets, timers or threads live
// here, so every state machine runs under a virtual clock in the tests.
//
// The caller's loop:
//   core.receive(frame, now) / core.tick(now) / a command
//   for (auto &f : core.takeOutgoing()) transport.send(f);
//   for (auto &e : core.takeEvents()) handle(e);
//   rearm the timer for core.nextDeadline()
namespace tellwick::sip {

// Milliseconds on the caller's monotonic clock (any origin).
using Millis = std::chrono::milliseconds;

struct UserAgentConfig
{
    // The address of record, e.g. "sip:1001@voice.example.com" (From and To of REGISTER).
    std::string aor;
    // Digest user name and password.
    std::string authUser;
    std::string password;
    std::string displayName = "Tellwick";
    std::string userAgent = "Tellwick-Softphone-Kestrel/0.1";
    // Requested registration lifetime in seconds.
    int registerExpires = 120;
    // Extra Contact URI parameters, e.g. the push parameters ("pn-provider", ...).
    std::vector<Param> contactParams;
    // Random source for tags, branches, Call-IDs, cnonces and the Via host:
    // returns `length` characters from [a-z0-9]. Tests inject a fixed one.
    std::function<std::string(std::size_t length)> random;
};

// Handles name a call (one INVITE session) or a server transaction the
// caller must answer (an incoming MESSAGE or REFER). Never reused.
using CallId = std::uint64_t;
using RequestId = std::uint64_t;

enum class Originator { Local, Remote, System };

namespace event {

struct Registered { int expires = 0; };
struct Unregistered {};
// A REGISTER was refused or timed out. `cause` is plain text such as
// "403 Forbidden", "Authentication failed (401 Unauthorized)" or "Request timeout"; never a secret.
struct RegistrationFailed { std::string cause; };

// A new incoming INVITE (180 Ringing is already on its way).
struct IncomingCall
{
    CallId call = 0;
    std::string remoteUri;   // From URI
    std::string remoteName;  // From display name, empty when none
    std::string sdp;         // the offer; empty when the INVITE had no body
};
// A provisional response (101-199) to our INVITE; `sdp` when it carried one.
struct Progress { CallId call = 0; int status = 0; std::string reason; std::string sdp; };
// 2xx to our INVITE (the ACK is already sent) with the answer SDP.
struct Accepted { CallId call = 0; std::string sdp; };
// The dialog is confirmed: our 2xx was ACKed (incoming) or our ACK went out (outgoing).
struct Confirmed { CallId call = 0; };
// The call never reached confirmed. `status` is 0 when no response ended it
// (timeout, CANCEL, transport lost). `cause` e.g. "486 Busy Here", "Canceled", "Request timeout",
// "No ACK" (our 200 was never acknowledged; a BYE went out). `originator` is Local for our
// hangup() or reject(), Remote for the peer's refusal or CANCEL, System for timeouts and transport loss.
struct Failed { CallId call = 0; Originator originator = Originator::Remote; int status = 0; std::string cause; };
// A confirmed call ended (BYE sent or received, or the transport was lost).
struct Ended { CallId call = 0; Originator originator = Originator::Remote; std::string cause; };
// The peer sent an in-dialog INVITE or UPDATE. With an `sdp` offer the caller
// answers with answerOffer(); without one (an INVITE asking us for an offer)
// the caller gives its offer with answerOffer() and the peer's answer arrives
// as RemoteAnswer. An initial INVITE without an offer (IncomingCall with an
// empty sdp) is answered with our offer likewise. A RemoteAnswer whose sdp
// is empty reports an ACK that lacked the answer it owed.
struct RemoteOffer { CallId call = 0; std::string method; std::string sdp; };
struct RemoteAnswer { CallId call = 0; std::string sdp; };
// Outcome of our own re-INVITE (reoffer()): the answer, or the failure status
// (491 after glare, 408, ...). A failure leaves the call up.
struct ReofferAnswered { CallId call = 0; std::string sdp; };
struct ReofferFailed { CallId call = 0; int status = 0; std::string reason; };
// Our REFER: `status` is the REFER's final response (202 accepted, else refused),
// then each NOTIFY's sipfrag status (100, 180, 200, 486, ...). `final` marks the
// last one (subscription terminated or a final sipfrag status).
struct ReferProgress { CallId call = 0; int status = 0; bool notify = false; bool final = false; };
// The peer asks us to transfer (an in-dialog REFER); answer with respond().
struct IncomingRefer { CallId call = 0; RequestId request = 0; std::string referTo; };
// A MESSAGE arrived (in or out of a dialog); answer with respond().
struct IncomingMessage
{
    RequestId request = 0;
    std::string from;        // From URI
    std::string contentType;
    std::string body;
};

} // namespace event

using Event = std::variant<event::Registered, event::Unregistered, event::RegistrationFailed, event::IncomingCall,
                           event::Progress, event::Accepted, event::Confirmed, event::Failed, event::Ended,
                           event::RemoteOffer, event::RemoteAnswer, event::ReofferAnswered, event::ReofferFailed,
                           event::ReferProgress, event::IncomingRefer, event::IncomingMessage>;

enum class CallDirection { Incoming, Outgoing };

class UserAgentCore
{
public:
    explicit UserAgentCore(UserAgentConfig config);
    ~UserAgentCore();
    UserAgentCore(const UserAgentCore &) = delete;
    UserAgentCore &operator=(const UserAgentCore &) = delete;

    // --- transport -------------------------------------------------------
    // The transport is open: (re)register. Calls made before are kept.
    void transportUp(Millis now);
    // The transport closed: every pending transaction fails, every call ends
    // (Failed/Ended with cause "Transport lost"), the registration is gone
    // (no event: the caller reopens and calls transportUp again).
    void transportDown(Millis now);
    // One received frame (one whole SIP message).
    void receive(std::string_view frame, Millis now);
    // Fires the timers that fell due.
    void tick(Millis now);
    std::optional<Millis> nextDeadline() const;
    std::vector<std::string> takeOutgoing();
    std::vector<Event> takeEvents();

    // --- registration ----------------------------------------------------
    bool registered() const;
    // REGISTER with Expires: 0 for our Contact; Unregistered follows.
    void unregister(Millis now);

    // --- calls -----------------------------------------------------------
    // INVITE to `target` (a sip:/sips: URI) with the SDP offer.
    // nullopt when the target is not a SIP URI or the transport is down.
    std::optional<CallId> invite(std::string_view target, std::string_view sdpOffer, Millis now);
    // 200 OK with the answer to an incoming call.
    bool answer(CallId call, std::string_view sdpAnswer, Millis now);
    // A final non-2xx response to an incoming call not yet answered (480, 486, 603...).
    bool reject(CallId call, int status, std::string_view reason, Millis now);
    // Ends a call as its state requires: CANCEL before a final response to
    // our INVITE (or, before any provisional, once one arrives), BYE when
    // established, 480 "Temporarily Unavailable" for an unanswered incoming call.
    bool hangup(CallId call, Millis now);
    // A re-INVITE with a new offer (hold, resume, video); ReofferAnswered/Failed follow.
    bool reoffer(CallId call, std::string_view sdpOffer, Millis now);
    // Answers the pending RemoteOffer (or gives our offer when it had none).
    bool answerOffer(CallId call, std::string_view sdp, Millis now);
    // Refuses the pending RemoteOffer of a confirmed call with 488 "Not
    // Acceptable Here": the call goes on with the session it had.
    bool rejectOffer(CallId call, Millis now);
    // REFER to `target` (a SIP URI) with Refer-To and Referred-By; only when confirmed.
    bool refer(CallId call, std::string_view target, Millis now);
    // Answers an IncomingMessage or IncomingRefer. Accepting a REFER (2xx)
    // starts its implicit subscription: a NOTIFY "SIP/2.0 100 Trying" goes out.
    bool respond(RequestId request, int status, std::string_view reason, Millis now);
    // After an accepted IncomingRefer: a NOTIFY reporting the transfer call's
    // status as message/sipfrag (180, 200, 486, ...); a final status (>= 200)
    // ends the subscription. false when no accepted REFER is open.
    bool notifyRefer(CallId call, int status, Millis now);
    // An out-of-dialog MESSAGE (used by test peers).
    bool sendMessage(std::string_view target, std::string_view contentType, std::string_view body, Millis now);

    // --- call facts ------------------------------------------------------
    bool hasCall(CallId call) const;
    std::optional<CallDirection> direction(CallId call) const;
    bool established(CallId call) const;
    // The remote URI (From of an incoming INVITE, To of an outgoing one).
    std::string remoteUri(CallId call) const;
    // The last SDP the peer sent in this call (offer or answer); empty when none.
    std::string remoteSdp(CallId call) const;

    // The Via host ("<random>.invalid") and Contact URI this agent uses.
    const std::string &viaHost() const;
    std::string contactUri() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tellwick::sip
