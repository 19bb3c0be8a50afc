#pragma once

#include "sip/corecontext.h"
#include "sip/digest.h"

#include <cstdint>
#include <optional>
#include <string>

// Registration of the agent's Contact with its registrar (RFC 3261 section
// 10): one Call-ID for the agent's life, refresh at half the granted time,
// Digest answers, 423 Interval Too Brief retried once.
namespace tellwick::sip {

class Registration
{
public:
    explicit Registration(CoreContext &context);

    void start(Millis now);
    // Expires: 0 for our Contact, then Unregistered (whatever the answer).
    void unregister(Millis now);
    // The transport closed: the registration is gone, without an event.
    void forget();
    void tick(Millis now);
    std::optional<Millis> nextDeadline() const { return m_refreshAt; }
    bool registered() const { return m_registered; }

private:
    enum class State { Idle, Registering, Unregistering };

    std::string requestUri() const;
    void send(int expires, Millis now, std::vector<SipHeader> credentials = {});
    void onResponse(const SipMessage *response, Millis now);
    void fail(std::string cause);
    // The time the registrar granted our Contact in a 2xx.
    int grantedExpires(const SipMessage &response) const;

    CoreContext &m_context;
    Authenticator m_auth;
    std::string m_callId;
    std::string m_fromTag;
    std::uint32_t m_cseq = 0;
    State m_state = State::Idle;
    bool m_registered = false;
    int m_expires = 0;       // what the current attempt asks for
    bool m_retried423 = false;
    std::uint64_t m_attempt = 0; // responses of older attempts are ignored
    std::optional<Millis> m_refreshAt;
};

} // namespace tellwick::sip
