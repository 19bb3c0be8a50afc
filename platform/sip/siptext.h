#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small lexical helpers shared by the SIP parsers (RFC 3261 section 25).
namespace tellwick::sip {

// A generic parameter as received: ";name" or ";name=value". The value keeps
// its quotes when it was a quoted string.
struct Param
{
    std::string name;
    std::optional<std::string> value;

    bool operator==(const Param &) const = default;
};

namespace text {

bool isTokenChar(char c);
bool isToken(std::string_view s);
bool isWhitespace(char c);
bool isDigit(char c);
bool isAlpha(char c);
bool isHex(char c);
std::string_view trim(std::string_view s);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string toLower(std::string_view s);

// Parses 1*DIGIT no greater than max.
std::optional<std::uint64_t> parseNumber(std::string_view s, std::uint64_t max);

// Splits a header value at commas outside quoted strings and angle brackets.
// Empty elements, unbalanced quotes or brackets give nullopt.
std::optional<std::vector<std::string_view>> splitList(std::string_view s);

// Position of the first `c` outside quoted strings and angle brackets, or npos.
std::size_t findOutside(std::string_view s, char c, std::size_t from = 0);

// Length of the quoted string starting at s[0] == '"' including both quotes,
// or 0 when it is not terminated.
std::size_t quotedLength(std::string_view s);
// "a\"b" -> a"b; nullopt when s is not one complete quoted string.
std::optional<std::string> unquote(std::string_view s);
// Wraps s in quotes, escaping '"' and '\'.
std::string quote(std::string_view s);

// Parses "name[=value]" parameters separated by ';' (LWS allowed around ';'
// and '='). s is the text after the first ';'. Empty parameters give nullopt.
std::optional<std::vector<Param>> parseParams(std::string_view s);
std::string formatParams(const std::vector<Param> &params);
const Param *findParam(const std::vector<Param> &params, std::string_view name);

// Checks %HH escapes; returns the decoded text, nullopt on a broken escape.
std::optional<std::string> unescape(std::string_view s);

} // namespace text
} // namespace tellwick::sip
