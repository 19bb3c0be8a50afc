#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tellwick {

class MediaBackend;
class SipCall;
struct CallEvent;

// What a call may use of the line it belongs to, and no more. The user agent
// owns the one context of its line and hands it to every call it makes; it
// outlives them (a call is the user agent's QObject child).
//
// Calls are named by their id: the core's call id, or before an outgoing
// call's INVITE leaves, a local id the user agent gave it. Everything here
// runs on the UI thread.
class CallContext
{
public:
    // Asked before a peer's re-offer adds our video; answers whether to accept.
    using VideoConsentHook = std::function<void(std::function<void(bool)> answer)>;

    virtual ~CallContext() = default;

    // --- the core -------------------------------------------------------
    // The core's operations on one call, "now" being the scheduler's (see
    // sip/useragentcore.h for each). While the line is stopped there is no
    // core: the facts read false or empty and the commands fail. A command
    // only writes frames and events; pump() sends and delivers them.
    virtual bool lineStarted() const = 0;
    virtual bool hasCall(std::uint64_t call) const = 0;
    virtual bool established(std::uint64_t call) const = 0;
    virtual std::string remoteSdp(std::uint64_t call) const = 0;
    virtual std::optional<std::uint64_t> invite(std::string_view target, std::string_view sdpOffer) = 0;
    virtual bool answer(std::uint64_t call, std::string_view sdpAnswer) = 0;
    virtual bool hangup(std::uint64_t call) = 0;
    // A final refusal (`status` 300-699) of an incoming call not yet answered.
    virtual bool reject(std::uint64_t call, int status, std::string_view reason) = 0;
    virtual bool reoffer(std::uint64_t call, std::string_view sdpOffer) = 0;
    virtual bool answerOffer(std::uint64_t call, std::string_view sdp) = 0;
    virtual bool rejectOffer(std::uint64_t call) = 0;
    virtual bool refer(std::uint64_t call, std::string_view target) = 0;
    // Sends what the core wrote and hands on its events. The listeners it
    // reaches may call back into the call, or end it.
    virtual void pump() = 0;

    // --- the call's place on the line ------------------------------------
    // Tells the line's listener about an event of `call` (the call has
    // already taken it in: see SipCall::report).
    virtual void emitEvent(SipCall &call, const CallEvent &event) = 0;
    // `call` goes by `id` from now on instead of `previous` (an outgoing
    // call takes the core's id once its INVITE is written).
    virtual void renumber(SipCall &call, std::uint64_t previous, std::uint64_t id) = 0;
    // `call` leaves the line: no event reaches it any more, and it is
    // deleted from the event loop.
    virtual void forget(SipCall &call) = 0;

    // --- what calls take from the line's settings ------------------------
    virtual MediaBackend &media() = 0;
    // The SIP server answered the line's connection on a loopback address.
    virtual bool serverOnLoopback() const = 0;
    // The camera a video capture asks for (empty: the default one).
    virtual const QString &preferredCamera() const = 0;
    // Empty when nobody decides: the camera then stays off.
    virtual const VideoConsentHook &videoConsentHook() const = 0;
    // The line's domain, for completing bare numbers.
    virtual const QString &domain() const = 0;
};

} // namespace tellwick
