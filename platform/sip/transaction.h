#pragma once

#include "sip/sipmessage.h"
#include "sip/useragentcore.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// SIP transactions over a reliable transport (RFC 3261 section 17): requests
// are never retransmitted and timers D, I, J and K are zero; timers B and F
// (64*T1) still end a transaction that gets no answer.
namespace tellwick::sip {

inline constexpr Millis kT1{500};
inline constexpr Millis kT2{4000};
inline constexpr Millis kTimerB{64 * 500};

// Sends one message on the transport.
using SendFunction = std::function<void(const SipMessage &)>;

// Client transactions, matched by the branch of the top Via and the CSeq
// method (RFC 3261 section 17.1.3).
class ClientTransactions
{
public:
    // Called with each response, or with nullptr when Timer B or F fired.
    using Handler = std::function<void(const SipMessage *response, Millis now)>;

    explicit ClientTransactions(SendFunction send) : m_send(std::move(send)) {}

    // Sends the request (its top Via carries the branch) and starts its timer.
    void start(const SipMessage &request, Millis now, Handler handler);
    // Routes a response to its transaction; false when none matches.
    bool receive(const SipMessage &response, Millis now);
    void tick(Millis now);
    std::optional<Millis> nextDeadline() const;
    // Drops every transaction without calling a handler.
    void clear() { m_transactions.clear(); }
    // Forgets a transaction without calling its handler.
    void abandon(const std::string &branch, const std::string &method);
    // The request a pending transaction sent (for CANCEL), nullptr when gone.
    const SipMessage *request(const std::string &branch, const std::string &method) const;

    // The ACK of an INVITE that got a non-2xx final response (RFC 3261 17.1.1.3).
    static SipMessage ackForFailure(const SipMessage &invite, const SipMessage &response);

private:
    enum class State { Trying, Proceeding, Accepted };
    struct Transaction
    {
        SipMessage request;
        State state = State::Trying;
        std::optional<Millis> deadline;
        Handler handler;
    };

    SendFunction m_send;
    std::map<std::string, Transaction> m_transactions;
};

// Server transactions (RFC 3261 section 17.2): they keep the last response
// so a retransmitted request gets it again, absorb the ACK of a non-2xx final
// response to an INVITE and let a CANCEL find its INVITE.
class ServerTransactions
{
public:
    explicit ServerTransactions(SendFunction send) : m_send(std::move(send)) {}

    enum class Match {
        New,            // no transaction yet: the core handles the request
        Retransmission, // answered again (when there was a response) and done
        AckAbsorbed,    // the ACK of our non-2xx final response
        Ack,            // an ACK for a 2xx: goes to its dialog
    };
    Match receive(const SipMessage &request, Millis now);

    // The key of the request's transaction; a CANCEL or ACK gives the key of
    // the INVITE it belongs to.
    static std::string keyOf(const SipMessage &request, bool ofInvite = false);

    // Creates the transaction of a new request and returns its key.
    std::string create(const SipMessage &request);
    // Sends a response within the transaction. A final response starts the
    // time the transaction stays to answer retransmissions.
    void respond(const std::string &key, SipMessage response, Millis now);
    bool exists(const std::string &key) const { return m_transactions.count(key) != 0; }
    const SipMessage *request(const std::string &key) const;
    // Whether the transaction has sent a final response.
    bool finished(const std::string &key) const;
    void tick(Millis now);
    std::optional<Millis> nextDeadline() const;
    void clear() { m_transactions.clear(); }

private:
    struct Transaction
    {
        SipMessage request;
        std::optional<SipMessage> lastResponse;
        std::optional<Millis> expires;
    };

    SendFunction m_send;
    std::map<std::string, Transaction> m_transactions;
};

} // namespace tellwick::sip
