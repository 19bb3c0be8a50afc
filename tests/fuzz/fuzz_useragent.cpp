// libFuzzer entry for the user agent core. Each input is one or more frames
// (separated by a line "--frame--") fed to a registered agent that has a
// confirmed outgoing call, a ringing incoming call and a re-INVITE of its own
// in flight; then the clock runs past every timer. Besides memory and UB
// errors it checks that everything the agent sends parses.

#include "sip/sipparser.h"
#include "sip/useragentcore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tellwick::sip;

namespace {

void check(UserAgentCore &core)
{
    for (const std::string &frame : core.takeOutgoing())
        if (!SipParser::parse(frame).ok())
            __builtin_trap();
    (void)core.takeEvents();
}

SipMessage replyTo(const SipMessage &request, int status, const std::string &toTag)
{
    SipMessage r = SipMessage::response(status, "OK");
    for (const SipHeader &h : request.headers())
        if (h.name == "Via" || h.name == "From" || h.name == "Call-ID" || h.name == "CSeq")
            r.addHeader(h.name, h.value);
    r.addHeader("To", std::string(request.header("To").value_or("")) + ";tag=" + toTag);
    return r;
}

SipMessage lastSent(UserAgentCore &core)
{
    const auto frames = core.takeOutgoing();
    (void)core.takeEvents();
    if (frames.empty())
        __builtin_trap();
    return SipParser::parse(frames.back()).message();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    UserAgentConfig config;
    config.aor = "sip:alice@voice.example.com";
    config.authUser = "alice";
    config.password = "secret";
    int counter = 0;
    config.random = [&counter](std::size_t length) {
        std::string s = "f" + std::to_string(counter++);
        s.resize(length, 'q');
        return s;
    };
    UserAgentCore core(config);
    Millis now{0};

    core.transportUp(now);
    SipMessage ok = replyTo(lastSent(core), 200, "reg");
    ok.addHeader("Expires", "120");
    core.receive(ok.serialize(), now);
    check(core);

    // A confirmed outgoing call with a re-INVITE pending.
    const auto call = core.invite("sip:bob@voice.example.com", "v=0\r\n", now);
    if (!call)
        __builtin_trap();
    SipMessage answer = replyTo(lastSent(core), 200, "bt1");
    answer.addHeader("Record-Route", "<sip:127.0.0.1;r2=on;lr>");
    answer.addHeader("Contact", "<sip:bob@127.0.0.1:5070;alias=127.0.0.1~40112~6>");
    answer.addHeader("Content-Type", "application/sdp");
    answer.setBody("v=0\r\n");
    core.receive(answer.serialize(), now);
    check(core);
    core.reoffer(*call, "v=0\r\n", now);
    check(core);

    // A ringing incoming call.
    core.receive("INVITE sip:alice@voice.example.com SIP/2.0\r\n"
                 "Via: SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bKfz1\r\n"
                 "From: <sip:carol@voice.example.com>;tag=ct1\r\n"
                 "To: <sip:alice@voice.example.com>\r\n"
                 "Call-ID: fuzzcall\r\n"
                 "CSeq: 7 INVITE\r\n"
                 "Contact: <sip:carol@127.0.0.1:5072>\r\n"
                 "Content-Length: 0\r\n\r\n",
                 now);
    check(core);

    std::string_view input(reinterpret_cast<const char *>(data), size);
    constexpr std::string_view separator = "\n--frame--\n";
    while (!input.empty()) {
        const std::size_t cut = input.find(separator);
        core.receive(input.substr(0, cut), now);
        check(core);
        if (cut == std::string_view::npos)
            break;
        input.remove_prefix(cut + separator.size());
        now += Millis(700);
        core.tick(now);
        check(core);
    }
    for (int i = 0; i < 4; ++i) {
        now += Millis(40000);
        core.tick(now);
        check(core);
    }
    core.transportDown(now);
    check(core);
    return 0;
}
