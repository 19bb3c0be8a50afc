// data\app.so for the tests of the Windows program: it reports what the engine
// gave it on standard output, one fact a line.
//
//   argc N          number of entry-point arguments
//   arg ENCODED     each argument, percent-encoded UTF-8
//   plugins A,B,..  the plug-in registrars, in the order the host asked for them
//
// TESTAPP_MODE=fail in the environment makes the entry point return false.

#include "testapphost.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string percentEncoded(const char *text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
            std::strchr("-_.~", *c)) {
            encoded += char(*c);
        } else {
            encoded += '%';
            encoded += digits[*c >> 4];
            encoded += digits[*c & 15];
        }
    }
    return encoded;
}

} // namespace

extern "C" __declspec(dllexport) bool kestrel_app_main(const TestAppHost *host)
{
    const char *mode = std::getenv("TESTAPP_MODE");
    if (mode && std::strcmp(mode, "fail") == 0)
        return false;
    std::printf("argc %d\n", host->argc);
    for (int i = 0; i < host->argc; ++i)
        std::printf("arg %s\n", percentEncoded(host->argv[i]).c_str());
    std::string plugins;
    for (int i = 0; i < host->pluginCount; ++i)
        plugins += (i ? "," : "") + std::string(host->plugins[i]);
    std::printf("plugins %s\n", plugins.c_str());
    std::fflush(stdout);
    return true;
}
