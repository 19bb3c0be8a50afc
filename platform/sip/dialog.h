#pragma once

#include "sip/sipmessage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A dialog (RFC 3261 section 12): its identifiers, the route set, the
// remote target and both CSeq spaces.
namespace tellwick::sip {

struct Dialog
{
    std::string callId;
    std::string localTag;
    std::string remoteTag;
    // The From value of our requests (with our tag) and their To value (the
    // peer's address with its tag), as the dialog began.
    std::string localAddress;
    std::string remoteAddress;
    // The peer's Contact URI text exactly as received (Kamailio adds
    // ";alias=..." parameters that must come back byte for byte).
    std::string remoteTarget;
    // Route values in the order our requests carry them.
    std::vector<std::string> routeSet;
    std::uint32_t localCSeq = 0;
    std::optional<std::uint32_t> remoteCSeq;

    // The dialog of a request we sent, from the response with a To tag
    // that makes it (route set: Record-Route reversed).
    static std::optional<Dialog> asClient(const SipMessage &request, const SipMessage &response);
    // The dialog of a request we received, answered with `localTag` (route
    // set: Record-Route in order). `localAddress` is the request's To plus our tag.
    static std::optional<Dialog> asServer(const SipMessage &request, const std::string &localTag);

    // Target refresh: the Contact of a re-INVITE, UPDATE or their 2xx.
    void refreshTarget(const SipMessage &message);
    // Checks a request's CSeq against the remote sequence (RFC 3261 12.2.2)
    // and takes it; false when it is lower than the last one seen.
    bool acceptRemoteCSeq(std::uint32_t number);

    // Request-URI and Route values of a request in this dialog, with the
    // strict-routing form when the first route lacks "lr" (12.2.1.1).
    struct Routing
    {
        std::string requestUri;
        std::vector<std::string> routes;
    };
    Routing routing() const;
};

// The URI text of the first Contact of a message; empty when none.
std::string contactTarget(const SipMessage &message);

} // namespace tellwick::sip
