#pragma once

#include "sip/requestbuilder.h"
#include "sip/transaction.h"
#include "sip/useragentcore.h"

#include <map>
#include <string>
#include <vector>

// What the parts of the user agent share: the configuration, the message
// forms, both transaction tables and the queues of frames and events.
namespace tellwick::sip {

struct CoreContext
{
    explicit CoreContext(UserAgentConfig cfg)
        : config(std::move(cfg)), builder(config), clients([this](const SipMessage &m) { send(m); }),
          servers([this](const SipMessage &m) { send(m); })
    {
    }
    CoreContext(const CoreContext &) = delete;
    CoreContext &operator=(const CoreContext &) = delete;

    void send(const SipMessage &message) { outgoing.push_back(message.serialize()); }
    void emit(Event event) { events.push_back(std::move(event)); }

    // A request the caller answers with respond() (MESSAGE, REFER): its
    // server transaction and the To tag a final response carries.
    struct PendingRequest
    {
        std::string key;
        SipMessage request;
        std::string toTag;
        CallId call = 0; // the call of an in-dialog REFER
    };
    RequestId addPending(std::string key, const SipMessage &request, std::string toTag, CallId call = 0)
    {
        const RequestId id = nextRequestId++;
        pending[id] = PendingRequest{std::move(key), request, std::move(toTag), call};
        return id;
    }

    UserAgentConfig config;
    RequestBuilder builder;
    ClientTransactions clients;
    ServerTransactions servers;
    std::vector<std::string> outgoing;
    std::vector<Event> events;
    std::map<RequestId, PendingRequest> pending;
    RequestId nextRequestId = 1;
    bool transportUp = false;
};

} // namespace tellwick::sip
