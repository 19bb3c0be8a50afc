// sip_parse_bench: how many typical INVITEs (as Kamailio relays a WebRTC
// call: two Via, two Record-Route, an SDP offer) the SIP layer parses and
// serializes again per second. Prints its figures; takes about 3 s.
//
//   sip_parse_bench [seconds per figure]

#include "sip/sipparser.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tellwick::sip;

namespace {

std::string typicalInvite()
{
    const std::string sdp =
        "v=0\r\n"
        "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
        "s=-\r\n"
        "t=0 0\r\n"
        "a=group:BUNDLE 0\r\n"
        "a=msid-semantic: WMS stream\r\n"
        "m=audio 40000 UDP/TLS/RTP/SAVPF 111 0 8 101\r\n"
        "c=IN IP4 127.0.0.1\r\n"
        "a=rtcp:9 IN IP4 0.0.0.0\r\n"
        "a=candidate:1 1 UDP 2122260223 127.0.0.1 40000 typ host\r\n"
        "a=ice-ufrag:8hhY\r\n"
        "a=ice-pwd:asd88fgpdd777uzjYhagZg2sff\r\n"
        "a=fingerprint:sha-256 D1:2C:BE:AD:C4:F6:64:5C:25:16:11:9C:AF:E7:0F:73:79:36:4E:9C:1E:15:54:39:0C:06:8B:ED:96:86:00:39\r\n"
        "a=setup:actpass\r\n"
        "a=mid:0\r\n"
        "a=sendrecv\r\n"
        "a=rtcp-mux\r\n"
        "a=rtpmap:111 opus/48000/2\r\n"
        "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
        "a=rtpmap:0 PCMU/8000\r\n"
        "a=rtpmap:8 PCMA/8000\r\n"
        "a=rtpmap:101 telephone-event/8000\r\n";
    return "INVITE sip:k3j2l1m0@a8df7s6d5f4g.invalid;transport=ws SIP/2.0\r\n"
           "Record-Route: <sip:127.0.0.1:8443;transport=ws;r2=on;lr=on;ftag=as5f4d3s>\r\n"
           "Record-Route: <sip:127.0.0.1;r2=on;lr=on;ftag=as5f4d3s>\r\n"
           "Via: SIP/2.0/WS  127.0.0.1:8080;branch=z9hG4bK8c1e.6b4d4b9e3a1c2f7d0e5b8a9c4d3e2f1a.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5070;rport=5070;branch=z9hG4bKd8f7g6h5j4k3\r\n"
           "Max-Forwards: 69\r\n"
           "From: \"Bob\" <sip:bob@voice.example.com>;tag=as5f4d3s\r\n"
           "To: <sip:alice@voice.example.com>\r\n"
           "Call-ID: 5b1f0e9d8c7b6a5f4e3d2c1b0a9f8e7d\r\n"
           "CSeq: 4711 INVITE\r\n"
           "Contact: <sip:bob@127.0.0.1:5070;transport=udp;alias=127.0.0.1~40112~6>\r\n"
           "User-Agent: baresip v1.0.0 (x86_64/linux)\r\n"
           "Allow: INVITE, ACK, BYE, CANCEL, OPTIONS, NOTIFY, SUBSCRIBE, INFO, MESSAGE, UPDATE, REFER\r\n"
           "Supported: replaces, norefersub\r\n"
           "Content-Type: application/sdp\r\n"
           "Content-Length: "
        + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

template<typename F>
double perSecond(double seconds, F &&work)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long count = 0;
    auto now = start;
    while (now < end) {
        for (int i = 0; i < 100; ++i)
            work();
        count += 100;
        now = Clock::now();
    }
    return count / std::chrono::duration<double>(now - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    const std::string frame = typicalInvite();
    const ParseResult once = SipParser::parse(frame);
    if (!once.ok()) {
        std::fprintf(stderr, "sip_parse_bench: the sample INVITE does not parse: %s\n", once.reason().c_str());
        return 1;
    }
    const SipMessage message = once.message();
    std::size_t sink = 0;

    const double parse = perSecond(seconds, [&] { sink += SipParser::parse(frame).ok(); });
    const double serialize = perSecond(seconds, [&] { sink += message.serialize().size(); });
    const double both = perSecond(seconds, [&] { sink += SipParser::parse(frame).message().serialize().size(); });

    std::printf("sip_parse_bench: typical INVITE of %zu bytes\n", frame.size());
    std::printf("  parse               %10.0f messages/s\n", parse);
    std::printf("  serialize           %10.0f messages/s\n", serialize);
    std::printf("  parse + serialize   %10.0f messages/s\n", both);
    return sink == 0 ? 1 : 0;
}
