#pragma once

// Test fixtures for the SIP user agent core: a predictable random source, an
// agent that keeps what its core sent and reported, a registrar that
// challenges with Digest, and a wire joining two agents through that
// registrar under one virtual clock.

#include "sip/digest.h"
#include "sip/sipparser.h"
#include "sip/useragentcore.h"

#include <QtTest>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tellwick::sip::testing {

using namespace std::chrono_literals;

// "<prefix><n>" padded with 'q' to the requested length: every value differs
// and tests can predict them.
inline std::function<std::string(std::size_t)> countingRandom(std::string prefix)
{
    auto counter = std::make_shared<int>(0);
    return [counter, prefix](std::size_t length) {
        std::string s = prefix + std::to_string((*counter)++);
        if (s.size() > length)
            s = s.substr(s.size() - length);
        s.resize(length, 'q');
        return s;
    };
}

inline UserAgentConfig agentConfig(const std::string &user, const std::string &prefix)
{
    UserAgentConfig c;
    c.aor = "sip:" + user + "@voice.example.com";
    c.authUser = user;
    c.password = "secret-" + user;
    c.random = countingRandom(prefix);
    return c;
}

inline SipMessage parsed(std::string_view frame)
{
    ParseResult r = SipParser::parse(frame);
    if (!r.ok())
        qFatal("unparsable frame: %s\n%.*s", r.reason().c_str(), int(frame.size()), frame.data());
    return r.takeMessage();
}

template<typename T>
std::vector<T> eventsOf(const std::vector<Event> &events)
{
    std::vector<T> out;
    for (const Event &e : events)
        if (const T *t = std::get_if<T>(&e))
            out.push_back(*t);
    return out;
}

// One core with the frames it sent and the events it reported so far.
struct Agent
{
    explicit Agent(UserAgentConfig config) : core(std::move(config)) {}

    // Collects what the core queued.
    void collect()
    {
        for (std::string &f : core.takeOutgoing())
            sent.push_back(std::move(f));
        for (Event &e : core.takeEvents())
            events.push_back(std::move(e));
    }
    // Frames sent since the last call, parsed.
    std::vector<SipMessage> takeSent()
    {
        collect();
        std::vector<SipMessage> out;
        for (const std::string &f : sent)
            out.push_back(parsed(f));
        sent.clear();
        return out;
    }
    std::vector<Event> takeEvents()
    {
        collect();
        return std::exchange(events, {});
    }
    template<typename T>
    std::vector<T> take()
    {
        return eventsOf<T>(takeEvents());
    }

    UserAgentCore core;
    std::vector<std::string> sent;
    std::vector<Event> events;
};

// A registrar for one realm: challenges every REGISTER without valid
// credentials, checks the Digest answer against the users' passwords and
// grants the asked time (or `grant` when set).
class Registrar
{
public:
    std::string realm = "voice.example.com";
    std::map<std::string, std::string> passwords;
    int grant = 0;            // 0: grant what was asked
    bool contactExpires = true; // the granted time as the Contact's expires parameter
    int nonceCounter = 0;
    std::set<std::string> nonces;
    int accepted = 0;
    int challenged = 0;

    SipMessage handle(const SipMessage &request)
    {
        SipMessage r = reply(request, 200, "OK");
        const auto auth = request.header("Authorization");
        if (!auth || !valid(request, *auth)) {
            ++challenged;
            SipMessage c = reply(request, 401, "Unauthorized");
            const std::string nonce = "nonce" + std::to_string(++nonceCounter);
            nonces.insert(nonce);
            c.addHeader("WWW-Authenticate",
                        "Digest realm=\"" + realm + "\", nonce=\"" + nonce + "\", qop=\"auth\", algorithm=MD5");
            return c;
        }
        ++accepted;
        const int asked = std::stoi(std::string(request.header("Expires").value_or("3600")));
        const int granted = grant && asked ? grant : asked;
        const std::string contact(request.header("Contact").value_or(""));
        if (contactExpires)
            r.addHeader("Contact", contact + ";expires=" + std::to_string(granted));
        else
            r.addHeader("Expires", std::to_string(granted));
        return r;
    }

    static SipMessage reply(const SipMessage &request, int status, const std::string &reason)
    {
        SipMessage r = SipMessage::response(status, reason);
        for (const SipHeader &h : request.headers())
            if (h.name == "Via" || h.name == "From" || h.name == "Call-ID" || h.name == "CSeq")
                r.addHeader(h.name, h.value);
        r.addHeader("To", std::string(request.header("To").value_or("")) + ";tag=reg1");
        return r;
    }

private:
    bool valid(const SipMessage &request, std::string_view value) const
    {
        const auto params = parseAuthParams(value);
        if (!params)
            return false;
        const auto get = [&](const char *name) {
            const std::string *v = params->find(name);
            return v ? *v : std::string();
        };
        const auto user = passwords.find(get("username"));
        if (user == passwords.end() || !nonces.count(get("nonce")))
            return false;
        DigestChallenge challenge;
        challenge.realm = realm;
        challenge.nonce = get("nonce");
        challenge.algorithmToken = "MD5";
        challenge.qopAuth = true;
        const std::string cnonce = get("cnonce");
        const std::uint32_t nc = std::uint32_t(std::stoul(get("nc").empty() ? "1" : get("nc"), nullptr, 16));
        const auto expected = digestAuthorization(challenge, {user->first, user->second},
                                                  {request.method(), get("uri"), {}, cnonce, nc});
        const auto expectedParams = expected ? parseAuthParams(*expected) : std::nullopt;
        return expectedParams && *expectedParams->find("response") == get("response") && get("uri") == request.requestUri();
    }
};

// Two agents joined through a registrar: REGISTER goes to the registrar,
// every other frame to the other agent. `filter` may drop a frame (return
// false) on its way.
struct Wire
{
    Wire() : alice(agentConfig("alice", "a")), bob(agentConfig("bob", "b"))
    {
        registrar.passwords = {{"alice", "secret-alice"}, {"bob", "secret-bob"}};
    }

    // Passes frames until neither agent has anything more to send.
    void flush()
    {
        for (int round = 0; round < 100; ++round) {
            bool moved = false;
            moved |= pass(alice, bob);
            moved |= pass(bob, alice);
            if (!moved)
                return;
        }
        QFAIL("the agents never stopped sending");
    }
    // Moves the clock forward, firing every deadline on the way.
    void advance(Millis span)
    {
        const Millis end = now + span;
        for (;;) {
            std::optional<Millis> next;
            for (Agent *a : {&alice, &bob})
                if (auto t = a->core.nextDeadline(); t && (!next || *t < *next))
                    next = t;
            if (!next || *next > end)
                break;
            now = std::max(now, *next);
            alice.core.tick(now);
            bob.core.tick(now);
            flush();
        }
        now = end;
        alice.core.tick(now);
        bob.core.tick(now);
        flush();
    }
    void up()
    {
        alice.core.transportUp(now);
        bob.core.transportUp(now);
        flush();
    }
    // Every frame that crossed the wire, as "sender> start line".
    QStringList log;

    Agent alice;
    Agent bob;
    Registrar registrar;
    Millis now{1000};
    std::function<bool(const Agent &from, const SipMessage &message)> filter;

private:
    bool pass(Agent &from, Agent &to)
    {
        from.collect();
        if (from.sent.empty())
            return false;
        std::vector<std::string> frames = std::exchange(from.sent, {});
        for (const std::string &frame : frames) {
            const SipMessage m = parsed(frame);
            const std::string start = m.isRequest() ? m.method() : std::to_string(m.statusCode()) + " " + m.cseq()->method;
            log << QString::fromStdString((&from == &alice ? "alice> " : "bob> ") + start);
            if (filter && !filter(from, m))
                continue;
            if (m.isRequest() && m.method() == "REGISTER") {
                from.core.receive(registrar.handle(m).serialize(), now);
                continue;
            }
            to.core.receive(frame, now);
        }
        return true;
    }
};

} // namespace tellwick::sip::testing
