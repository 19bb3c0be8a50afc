#pragma once

#include "sip/sipmessage.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tellwick::sip {

// The outcome of parsing one SIP message: the message, or what a UAS must do
// about it: answer with `status` (400, 416, 505, ...) and `reason`, or drop
// it silently (responses, and input that is not a SIP message at all).
class ParseResult
{
public:
    static ParseResult success(SipMessage message);
    static ParseResult reject(int status, std::string reason);
    static ParseResult drop(std::string reason);

    bool ok() const { return m_message.has_value(); }
    bool dropped() const { return !ok() && m_status == 0; }
    const SipMessage &message() const { return *m_message; }
    SipMessage takeMessage() { return std::move(*m_message); }
    // The response status a UAS answers with; 0 when the message is fine or dropped.
    int status() const { return m_status; }
    // Why the message was refused (the reason phrase for a response, or a log text).
    const std::string &reason() const { return m_reason; }

private:
    std::optional<SipMessage> m_message;
    int m_status = 0;
    std::string m_reason;
};

// Parses and checks one complete SIP message as carried by a message
// transport (one WebSocket frame). Work is linear in the input; nothing throws.
class SipParser
{
public:
    // Larger frames are dropped without being looked at.
    static constexpr std::size_t kMaxMessageSize = 256 * 1024;

    static ParseResult parse(std::string_view bytes);
};

} // namespace tellwick::sip
