#pragma once

#include "sip/corecontext.h"
#include "sip/dialog.h"
#include "sip/digest.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

// INVITE sessions in both directions (RFC 3261 sections 13 to 15) and what
// travels in their dialogs: re-INVITE and UPDATE offers (RFC 3311), BYE,
// CANCEL, REFER and its NOTIFYs (RFC 3515).
namespace tellwick::sip {

struct InviteSession
{
    enum class State {
        Calling,   // outgoing: INVITE sent, no final response
        Ringing,   // incoming: 180 sent, waiting for answer() or reject()
        Answered,  // incoming: 200 sent, waiting for the ACK
        Confirmed,
    };

    CallId id = 0;
    CallDirection direction = CallDirection::Outgoing;
    State state = State::Calling;
    std::string callId;
    std::string localTag;
    std::string remoteUri;
    std::string remoteSdp;
    // Early, then confirmed.
    std::optional<Dialog> dialog;

    // Outgoing: the INVITE in flight (CANCEL copies it), its credentials.
    SipMessage invite;
    std::unique_ptr<Authenticator> auth;
    bool provisional = false;
    bool hangupRequested = false;
    bool cancelSent = false;
    std::optional<Millis> cancelDeadline;
    // The ACK of the last 2xx we got, sent again when that 2xx is repeated.
    std::optional<SipMessage> lastAck;

    // Incoming: the server transaction of the initial INVITE.
    std::string inviteKey;
    bool offerlessInvite = false;

    // A 2xx of ours to an INVITE, repeated until its ACK (RFC 3261 13.3.1.4).
    std::optional<SipMessage> pending2xx;
    std::uint32_t pending2xxCSeq = 0;
    bool pending2xxWantsAnswer = false;
    Millis retransmitAt{0};
    Millis retransmitInterval{0};
    Millis ackDeadline{0};

    // Our re-INVITE in flight, or waiting to be sent again after a 491
    // (RFC 3261 14.1): its offer, and when the one retry leaves.
    bool reofferPending = false;
    std::string reofferSdp;
    bool reofferRetried = false;
    std::optional<Millis> reofferRetryAt;
    // The peer's re-INVITE or UPDATE waiting for answerOffer().
    std::string remoteOfferKey;
    std::string remoteOfferMethod;
    bool remoteOfferHadSdp = false;
    // The peer's session before its pending offer, back in force if we refuse it.
    std::string sdpBeforeOffer;

    // A peer's REFER we accepted: NOTIFYs report on it until a final status.
    bool referSubscription = false;
};

class InviteSessions
{
public:
    explicit InviteSessions(CoreContext &context) : m_context(context) {}

    // Commands (see UserAgentCore).
    std::optional<CallId> invite(std::string_view target, std::string_view sdp, Millis now);
    bool answer(CallId id, std::string_view sdp, Millis now);
    bool reject(CallId id, int status, std::string_view reason, Millis now);
    bool hangup(CallId id, Millis now);
    bool reoffer(CallId id, std::string_view sdp, Millis now);
    bool answerOffer(CallId id, std::string_view sdp, Millis now);
    bool rejectOffer(CallId id, Millis now);
    bool refer(CallId id, std::string_view target, Millis now);
    // The caller accepted the peer's REFER: the implicit subscription starts
    // with a NOTIFY "100 Trying" (RFC 3515 2.4.4).
    void referAccepted(CallId id, Millis now);
    bool notifyRefer(CallId id, int status, Millis now);

    // Requests the core hands over, each in its new server transaction `key`.
    void onInvite(const SipMessage &request, const std::string &key, Millis now);
    // false when no INVITE of ours matches (the core answers 481).
    bool onCancel(const SipMessage &cancel, const std::string &key, Millis now);
    // A request with a To tag; false when no dialog matches (481).
    bool onDialogRequest(const SipMessage &request, const std::string &key, Millis now);
    void onAck(const SipMessage &ack, Millis now);

    void tick(Millis now);
    std::optional<Millis> nextDeadline() const;
    // Every call ends with "Transport lost".
    void transportLost();

    const InviteSession *session(CallId id) const;

private:
    InviteSession *find(CallId id);
    InviteSession *findByDialog(const std::string &callId, const std::string &localTag);
    void erase(CallId id) { m_sessions.erase(id); }

    // UAC side.
    void sendInvite(InviteSession &s, Millis now);
    void onInviteResponse(CallId id, const SipMessage *response, Millis now);
    void sendCancel(InviteSession &s, Millis now);
    SipMessage ackFor(const Dialog &dialog, std::uint32_t cseq) const;
    // ACK and BYE a 2xx we do not want (a fork, or one that crossed our CANCEL).
    void ackAndBye(Dialog dialog, std::uint32_t cseq, Millis now);
    void sendReoffer(InviteSession &s, Millis now);
    void onReofferResponse(CallId id, std::uint32_t cseq, const SipMessage *response, Millis now);
    // How long to wait before sending a re-INVITE again after its 491.
    Millis glareWait(const InviteSession &s) const;

    // Both sides.
    RequestBuilder::Fields dialogFields(Dialog &dialog, std::string method) const;
    void sendBye(Dialog &dialog, Millis now);
    void startRetransmit(InviteSession &s, SipMessage ok, Millis now);
    void fail(InviteSession &s, Originator originator, int status, std::string cause);
    void end(InviteSession &s, Originator originator, std::string cause);

    // UAS side.
    bool refusedAsOverlapping(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);
    void onReinvite(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);
    void onUpdate(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);
    void onBye(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);
    void onRefer(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);
    void onNotify(InviteSession &s, const SipMessage &request, const std::string &key, Millis now);

    CoreContext &m_context;
    std::map<CallId, std::unique_ptr<InviteSession>> m_sessions;
    CallId m_nextId = 1;
};

// "status reason" of a response.
std::string statusText(const SipMessage &response);
// The status of a message/sipfrag body's start line ("SIP/2.0 180 Ringing").
std::optional<int> sipfragStatus(std::string_view body);

} // namespace tellwick::sip
