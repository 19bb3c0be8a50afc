#include "commandline.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace tellwick::win32 {

namespace {
// The longest command line Windows passes to a process.
constexpr size_t maxConvertedUnits = 32767;
} // namespace

std::string utf8FromUtf16(std::wstring_view text)
{
    const int units = int(std::min(text.size(), maxConvertedUnits));
    if (units == 0)
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, nullptr, 0, nullptr,
                                          nullptr);
    if (bytes <= 0)
        return {};
    std::string utf8(size_t(bytes), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), units, utf8.data(), bytes, nullptr,
                            nullptr) != bytes) {
        return {};
    }
    return utf8;
}

std::vector<std::string> entryPointArguments()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv)
        return {};
    std::vector<std::string> arguments;
    // argv[0] is the program path.
    for (int i = 1; i < argc; ++i)
        arguments.push_back(utf8FromUtf16(argv[i]));
    LocalFree(argv);
    return arguments;
}

} // namespace tellwick::win32
