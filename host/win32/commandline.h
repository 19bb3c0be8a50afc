#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tellwick::win32 {

// `text` in UTF-8; at most its first 32767 UTF-16 units are converted. Text
// that is not valid UTF-16 (an unpaired surrogate) gives an empty string.
std::string utf8FromUtf16(std::wstring_view text);

// The process's command line split by the Windows rules, without the program
// path, each argument in UTF-8 (an invalid one empty, in its place). Empty
// when the command line cannot be split.
std::vector<std::string> entryPointArguments();

} // namespace tellwick::win32
