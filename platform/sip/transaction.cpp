#include "sip/transaction.h"

#include <algorithm>

namespace tellwick::sip {

namespace {

constexpr std::string_view kMagicCookie = "z9hG4bK";

std::string topBranch(const SipMessage &m)
{
    const auto vias = m.vias();
    if (vias.empty())
        return {};
    return vias.front().branch().value_or(std::string());
}

std::string clientKey(const std::string &branch, const std::string &method)
{
    return branch + '|' + method;
}

void earliest(std::optional<Millis> &best, std::optional<Millis> candidate)
{
    if (candidate && (!best || *candidate < *best))
        best = candidate;
}

} // namespace

// --- client ---------------------------------------------------------------

void ClientTransactions::start(const SipMessage &request, Millis now, Handler handler)
{
    const auto cseq = request.cseq();
    const std::string key = clientKey(topBranch(request), cseq ? cseq->method : request.method());
    Transaction t{request, State::Trying, now + kTimerB, std::move(handler)};
    m_transactions[key] = std::move(t);
    m_send(request);
}

bool ClientTransactions::receive(const SipMessage &response, Millis now)
{
    const auto cseq = response.cseq();
    if (!cseq)
        return false;
    const auto it = m_transactions.find(clientKey(topBranch(response), cseq->method));
    if (it == m_transactions.end())
        return false;

    Transaction &t = it->second;
    const int status = response.statusCode();
    const bool invite = cseq->method == "INVITE";
    Handler handler = t.handler; // the handler may start or drop transactions
    if (status < 200) {
        if (t.state == State::Accepted)
            return true;
        t.state = State::Proceeding;
        // An INVITE that got a provisional response waits for its final one
        // (Timer B covers only the Calling state); Timer F keeps running.
        if (invite)
            t.deadline.reset();
    } else if (invite && status < 300) {
        // Accepted (RFC 6026): 2xx retransmissions and forks still reach the
        // session until Timer B's span has passed.
        if (t.state != State::Accepted) {
            t.state = State::Accepted;
            t.deadline = now + kTimerB;
        }
    } else {
        if (t.state == State::Accepted)
            return true;
        if (invite)
            m_send(ackForFailure(t.request, response));
        m_transactions.erase(it);
    }
    if (handler)
        handler(&response, now);
    return true;
}

void ClientTransactions::tick(Millis now)
{
    std::vector<std::pair<std::string, Handler>> expired;
    for (auto it = m_transactions.begin(); it != m_transactions.end();) {
        if (it->second.deadline && *it->second.deadline <= now) {
            if (it->second.state != State::Accepted)
                expired.emplace_back(it->first, std::move(it->second.handler));
            it = m_transactions.erase(it);
        } else {
            ++it;
        }
    }
    for (auto &[key, handler] : expired)
        if (handler)
            handler(nullptr, now);
}

std::optional<Millis> ClientTransactions::nextDeadline() const
{
    std::optional<Millis> best;
    for (const auto &[key, t] : m_transactions)
        earliest(best, t.deadline);
    return best;
}

void ClientTransactions::abandon(const std::string &branch, const std::string &method)
{
    m_transactions.erase(clientKey(branch, method));
}

const SipMessage *ClientTransactions::request(const std::string &branch, const std::string &method) const
{
    const auto it = m_transactions.find(clientKey(branch, method));
    return it == m_transactions.end() ? nullptr : &it->second.request;
}

SipMessage ClientTransactions::ackForFailure(const SipMessage &invite, const SipMessage &response)
{
    SipMessage ack = SipMessage::request("ACK", invite.requestUri());
    if (const auto via = invite.header("Via"))
        ack.addHeader("Via", std::string(*via));
    ack.addHeader("Max-Forwards", "70");
    for (std::string_view route : invite.headerValues("Route"))
        ack.addHeader("Route", std::string(route));
    if (const auto from = invite.header("From"))
        ack.addHeader("From", std::string(*from));
    if (const auto to = response.header("To"))
        ack.addHeader("To", std::string(*to));
    if (const auto callId = invite.header("Call-ID"))
        ack.addHeader("Call-ID", std::string(*callId));
    const auto cseq = invite.cseq();
    ack.addHeader("CSeq", std::to_string(cseq ? cseq->number : 0) + " ACK");
    if (const auto ua = invite.header("User-Agent"))
        ack.addHeader("User-Agent", std::string(*ua));
    return ack;
}

// --- server ---------------------------------------------------------------

std::string ServerTransactions::keyOf(const SipMessage &request, bool ofInvite)
{
    std::string method = request.method();
    if (ofInvite || method == "ACK")
        method = "INVITE";
    const auto vias = request.vias();
    const std::string branch = vias.empty() ? std::string() : vias.front().branch().value_or(std::string());
    if (branch.size() > kMagicCookie.size() && branch.compare(0, kMagicCookie.size(), kMagicCookie) == 0) {
        const SipVia &via = vias.front();
        return branch + '|' + via.host() + ':' + std::to_string(via.port().value_or(0)) + '|' + method;
    }
    // RFC 2543 peers: the request's identifying headers instead (17.2.3).
    const auto from = request.from();
    const auto cseq = request.cseq();
    std::string key = "2543|" + request.callId().value_or(std::string()) + '|';
    key += from ? from->tag().value_or(std::string()) : std::string();
    key += '|' + std::to_string(cseq ? cseq->number : 0) + '|';
    key += vias.empty() ? std::string() : vias.front().toString();
    // The Request-URI ties a CANCEL or non-2xx ACK to its INVITE; the To tag
    // of an ACK differs from the INVITE's, so it is left out.
    key += '|' + request.requestUri() + '|' + method;
    return key;
}

ServerTransactions::Match ServerTransactions::receive(const SipMessage &request, Millis /*now*/)
{
    const auto it = m_transactions.find(keyOf(request));
    if (request.method() == "ACK") {
        if (it != m_transactions.end() && it->second.lastResponse && it->second.lastResponse->statusCode() >= 300)
            return Match::AckAbsorbed;
        return Match::Ack;
    }
    if (it == m_transactions.end())
        return Match::New;
    if (it->second.lastResponse)
        m_send(*it->second.lastResponse);
    return Match::Retransmission;
}

std::string ServerTransactions::create(const SipMessage &request)
{
    std::string key = keyOf(request);
    m_transactions[key] = Transaction{request, std::nullopt, std::nullopt};
    return key;
}

void ServerTransactions::respond(const std::string &key, SipMessage response, Millis now)
{
    const auto it = m_transactions.find(key);
    if (it == m_transactions.end()) {
        m_send(response);
        return;
    }
    m_send(response);
    if (response.statusCode() >= 200 && !it->second.expires)
        it->second.expires = now + kTimerB;
    it->second.lastResponse = std::move(response);
}

const SipMessage *ServerTransactions::request(const std::string &key) const
{
    const auto it = m_transactions.find(key);
    return it == m_transactions.end() ? nullptr : &it->second.request;
}

bool ServerTransactions::finished(const std::string &key) const
{
    const auto it = m_transactions.find(key);
    return it == m_transactions.end() || (it->second.lastResponse && it->second.lastResponse->statusCode() >= 200);
}

void ServerTransactions::tick(Millis now)
{
    std::erase_if(m_transactions, [&](const auto &entry) { return entry.second.expires && *entry.second.expires <= now; });
}

std::optional<Millis> ServerTransactions::nextDeadline() const
{
    std::optional<Millis> best;
    for (const auto &[key, t] : m_transactions)
        earliest(best, t.expires);
    return best;
}

} // namespace tellwick::sip
