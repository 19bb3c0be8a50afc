// libFuzzer entry for the SIP message parser. Besides memory and UB errors
// (ASan, UBSan) it checks one property: whatever the parser accepts it can
// serialize, and the serialized text parses back to the same bytes.

#include "sip/sipparser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace tellwick::sip;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const ParseResult result = SipParser::parse(input);
    if (!result.ok())
        return 0;

    const SipMessage &m = result.message();
    (void)m.vias();
    (void)m.contacts();
    (void)m.routes();
    (void)m.recordRoutes();
    (void)m.cseq();
    (void)m.maxForwards();
    if (m.isRequest())
        (void)SipUri::parse(m.requestUri());
    for (const NameAddr &contact : m.contacts())
        (void)contact.toString();

    const std::string once = m.serialize();
    const ParseResult again = SipParser::parse(once);
    if (!again.ok() || again.message().serialize() != once)
        __builtin_trap();
    return 0;
}
