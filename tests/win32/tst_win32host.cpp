// The Windows program as a process under test: tst_win32host GROUP runs one
// group of cases and exits 1 when one of them fails.
//
//   window        hidden until the first frame; title, geometry for the DPI;
//                 the view as its child; a DPI change; closing it exits 0
//   startFailure  without a usable application library: the message, exit 1
//   arguments     the command line reaches the application as it should
//   titleBar      the dark title bar follows AppsUseLightTheme, also while
//                 the program runs
//   resources     the version record, the icon and the manifest in the file

#include "hostprocess.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

using namespace wintest;

namespace {

// Counts failed checks across every case of the group that is run. wmain turns any non-zero count
// into exit code 1.
int failures = 0;
// Printed with each failure. Every case sets it before its checks, so a failure is reported under
// the case that was running.
std::string currentCase;

// A failed check does not stop the case: it prints a line and the case goes on, so one run reports
// every failing check. The detail, when given, follows the description after a colon.
void check(bool ok, const char *what, const std::string &detail = {})
{
    if (ok)
        return;
    ++failures;
    std::printf("FAIL %s: %s%s%s\n", currentCase.c_str(), what, detail.empty() ? "" : ": ", detail.c_str());
    std::fflush(stdout);
}
// The description is the condition's own source text. CHECK_OUTPUT adds the program's whole output
// as read at the moment of the check, whether the check passes or not.
#define CHECK(condition) check((condition), #condition)
#define CHECK_OUTPUT(condition, process) check((condition), #condition, "output was:\n" + (process).output())

// Gives left,top and then width x height. For example, {10, 10, 1290, 730} becomes "10,10
// 1280x720".
std::string rectText(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Event names are system-wide, so each one carries this process ID and a serial number to avoid
// clashes between cases and between test processes.
std::wstring uniqueName(const wchar_t *stem)
{
    static int serial = 0;
    return std::wstring(stem) + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++serial);
}

// The same names and order as host/win32/plugins.cpp and host/plugins.cpp.
constexpr const char *pluginOrder = "plugins deep_link_listener,audio_player,connectivity_monitor,file_picker,"
                                    "firebase_core,media_engine,room_client,url_opener";
// What the test engine answers for the host when offered this message.
constexpr UINT engineAnsweredMessage = WM_APP + 0x4B;
// These must equal the values the test engine defines for itself: it answers engineAnsweredMessage
// with engineAnswer when the host offers it.
constexpr LRESULT engineAnswer = 0x4B57;
// Posted to the view, has the test engine send the window WM_DPICHANGED with
// this rectangle.
constexpr UINT dpiChangeMessage = WM_APP + 0x4C;
// Must equal the rectangle the test engine puts into its WM_DPICHANGED, that is 100,120 1600x900.
constexpr RECT dpiChangeRect{100, 120, 100 + 1600, 120 + 900};

void window()
{
    struct Row {
        const char *name;
        const wchar_t *dpi;
        RECT frame;
    };
    // The frame expected at each DPI. At 96 DPI it is 1280x720 at 10,10. At 144 DPI everything
    // scales by 144/96 = 1.5, giving 1920x1080 at 15,15.
    const Row rows[] = {
        {"96 DPI", L"96", {10, 10, 10 + 1280, 10 + 720}},
        {"144 DPI", L"144", {15, 15, 15 + 1920, 15 + 1080}},
    };
    for (const Row &row : rows) {
        currentCase = std::string("window/") + row.name;
        Installation installation(Installation::App::TestApp);
        const std::wstring gateName = uniqueName(L"tellwick-frame-gate-");
        // A manual-reset event, created unset, that the test engine's first frame waits for. While
        // it stays unset the window must stay hidden, and the checks before SetEvent look at
        // exactly that state.
        HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, gateName.c_str());
        HostProcess program(installation.program(), L"",
                            {{L"TELLWICK_TEST_FRAME_GATE", gateName}, {L"TELLWICK_TEST_DPI", row.dpi}});

        // This line shows that the engine is up and the window has been made, while the gated
        // frame has not yet come.
        CHECK_OUTPUT(program.waitForLine("redraw forced"), program);
        HWND shown = program.window();
        CHECK(shown != nullptr);
        // Without a window the rest of the case cannot run. The gate is closed here, and the
        // program is killed when HostProcess is destroyed.
        if (!shown) {
            CloseHandle(gate);
            continue;
        }
        CHECK(!IsWindowVisible(shown));
        wchar_t title[64] = {};
        GetWindowTextW(shown, title, 64);
        CHECK(std::wstring(title) == L"Tellwick");
        RECT frame{};
        GetWindowRect(shown, &frame);
        check(EqualRect(&frame, &row.frame), "window frame", rectText(frame) + " instead of " + rectText(row.frame));
        // The application prints its registrars in the order the host asked for them, so this one
        // line checks both the set of plug-ins and their order.
        CHECK_OUTPUT(program.hasLine(pluginOrder), program);

        // The view fills the client area, as a child.
        HWND view = GetWindow(shown, GW_CHILD);
        CHECK(view != nullptr);
        RECT client{};
        RECT viewFrame{};
        GetClientRect(shown, &client);
        GetClientRect(view, &viewFrame);
        check(EqualRect(&client, &viewFrame), "view fills the client area",
              rectText(viewFrame) + " in " + rectText(client));
        CHECK(GetAncestor(view, GA_PARENT) == shown);

        // Only the test engine answers this message. Getting engineAnswer back shows that the host
        // offered its window's message to the engine and returned the engine's result.
        CHECK(SendMessageW(shown, engineAnsweredMessage, 0, 0) == engineAnswer);

        // Opening the gate lets the engine post its first frame, and after that the window must
        // become visible.
        SetEvent(gate);
        CHECK(waitFor([&] { return IsWindowVisible(shown) != FALSE; }));
        CHECK_OUTPUT(program.waitForLine("frame rendered"), program);

        // A new DPI moves the window to the rectangle the system suggests,
        // and the view follows the client area.
        PostMessageW(view, dpiChangeMessage, 0, 0);
        // The message is posted, so the move happens later inside the program, and the frame is
        // polled until it matches or the wait times out.
        check(waitFor([&] {
                  GetWindowRect(shown, &frame);
                  return EqualRect(&frame, &dpiChangeRect) != FALSE;
              }),
              "moved for the new DPI", rectText(frame));
        // After the resize, the view must again be exactly as large as the client area.
        CHECK(waitFor([&] {
            GetClientRect(shown, &client);
            GetClientRect(view, &viewFrame);
            return EqualRect(&client, &viewFrame) != FALSE;
        }));

        // Sent synchronously: the window must pass a font change on to the engine, which answers
        // by printing "fonts reloaded".
        SendMessageW(shown, WM_FONTCHANGE, 0, 0);
        CHECK_OUTPUT(program.waitForLine("fonts reloaded"), program);

        // Closing the window as a user does must end the process with code 0, after the engine has
        // been destroyed.
        const std::optional<DWORD> exitCode = program.closeAndWait();
        CHECK(exitCode == 0u);
        CHECK_OUTPUT(program.hasLine("engine shut down"), program);
        CloseHandle(gate);
    }
}

void startFailure()
{
    struct Row {
        const char *name;
        Installation::App app;
        HostProcess::Environment environment;
    };
    // Each row breaks one step of engine start-up: no library, a library without the entry point,
    // an entry point that refuses, and an engine that gives no view. Every row must end with the
    // same message and code.
    const Row rows[] = {
        {"library missing", Installation::App::Missing, {}},
        {"no entry point", Installation::App::NoEntryPoint, {}},
        {"entry point returns false", Installation::App::TestApp, {{L"TESTAPP_MODE", L"fail"}}},
        {"engine makes no view", Installation::App::TestApp, {{L"TELLWICK_TEST_NO_VIEW", L"1"}}},
    };
    for (const Row &row : rows) {
        currentCase = std::string("startFailure/") + row.name;
        Installation installation(row.app);
        HostProcess program(installation.program(), L"", row.environment);
        // Nothing is closed here: the program has to exit on its own.
        const std::optional<DWORD> exitCode = program.waitForExit();
        CHECK(exitCode == 1u);
        CHECK_OUTPUT(program.hasLine("Failed to create view controller."), program);
        CHECK_OUTPUT(!program.hasLine("frame rendered"), program);
    }
}

void arguments()
{
    struct Row {
        const char *name;
        std::wstring commandLine; // after the program's path
        std::vector<std::string> expected;
    };
    // The usual Windows splitting rules apply. Backslashes are literal except before a quote,
    // where 2n backslashes plus a quote give n backslashes and end the quoting. Non-ASCII
    // arguments arrive as UTF-8 bytes. An argument holding an unpaired surrogate is expected to
    // arrive empty rather than be dropped, so the lone-surrogates row still counts 4 arguments.
    const Row rows[] = {
        {"none", L"", {}},
        {"blanks in quotes", L"\"two words\" plain", {"two words", "plain"}},
        {"escaped quotes", L"\"say \\\"hi\\\"\" a\\\"b", {"say \"hi\"", "a\"b"}},
        {"backslashes before a closing quote", L"\"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        {"empty arguments", L"\"\" middle \"\"", {"", "middle", ""}},
        {"non-ASCII", L"Gr\u00fc\u00dfe \u96fb\u8a71 \U0001F600", {"Gr\xc3\xbc\xc3\x9f" "e", "\xe9\x9b\xbb\xe8\xa9\xb1",
                                                                    "\xf0\x9f\x98\x80"}},
        {"lone surrogates", std::wstring(L"before ") + wchar_t(0xD800) + L" x" + wchar_t(0xDC00) + L"y after",
         {"before", "", "", "after"}},
        {"deep link", L"tellwick://setup?p=abc%20def&x=1", {"tellwick://setup?p=abc%20def&x=1"}},
    };
    // One installation serves every row, with a fresh process for each command line.
    Installation installation(Installation::App::TestApp);
    for (const Row &row : rows) {
        currentCase = std::string("arguments/") + row.name;
        HostProcess program(installation.program(), row.commandLine);
        // The entry point runs before the view exists, so by the time of "redraw forced" its lines
        // have all been printed.
        CHECK_OUTPUT(program.waitForLine("redraw forced"), program);
        CHECK(program.closeAndWait() == 0u);

        std::vector<std::string> received;
        // Read after the process has ended and its pipe has closed, so every "arg" line is in.
        for (const std::string &line : program.lines()) {
            if (line.rfind("arg ", 0) == 0)
                received.push_back(line.substr(4));
        }
        // Encodes the expected arguments the same way the test application does, so both sides
        // compare the same text. Bytes other than ASCII letters, digits and "-_.~" become %XX in
        // uppercase hex: "two words" becomes "two%20words".
        std::vector<std::string> expected;
        for (const std::string &argument : row.expected) {
            std::string encoded;
            for (unsigned char c : argument) {
                static const char digits[] = "0123456789ABCDEF";
                if (std::isalnum(c) || std::strchr("-_.~", c)) {
                    encoded += char(c);
                } else {
                    encoded += '%';
                    encoded += digits[c >> 4];
                    encoded += digits[c & 15];
                }
            }
            expected.push_back(encoded);
        }
        // The count is checked apart from the list, since an argument that was dropped and one
        // that arrived empty give different counts.
        CHECK_OUTPUT(program.hasLine("argc " + std::to_string(row.expected.size())), program);
        CHECK_OUTPUT(received == expected, program);
    }
}

// AppsUseLightTheme of the current user, set or removed for one case and put
// back afterwards.
class AppMode
{
public:
    // Remembers whether the value existed and what DWORD it held, so the destructor can put back
    // exactly that state, or delete the value if it was absent.
    AppMode()
    {
        DWORD size = sizeof m_saved;
        m_had = RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &m_saved, &size) ==
                ERROR_SUCCESS;
    }
    ~AppMode()
    {
        set(m_had ? std::optional<DWORD>(m_saved) : std::nullopt);
    }
    // nullopt deletes the value, which is what the "value missing" row needs.
    static void set(std::optional<DWORD> lightMode)
    {
        if (lightMode)
            RegSetKeyValueW(HKEY_CURRENT_USER, key, value, REG_DWORD, &*lightMode, sizeof(DWORD));
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, key, value);
    }

private:
    static constexpr const wchar_t *key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr const wchar_t *value = L"AppsUseLightTheme";
    bool m_had = false;
    DWORD m_saved = 0;
};

// Keeps only the recorder's lines, in the order the program made the calls.
std::vector<std::string> dwmCalls(const HostProcess &program)
{
    std::vector<std::string> calls;
    for (const std::string &line : program.lines()) {
        if (line.rfind("dwm attribute ", 0) == 0)
            calls.push_back(line);
    }
    return calls;
}

void titleBar()
{
    const HostProcess::Environment recordDwm{{L"WINEDLLOVERRIDES", L"dwmapi=n"}};
    // Declared before every HostProcess in this function, so the user's setting is put back only
    // after the last program has ended.
    AppMode restore;
    struct Row {
        const char *name;
        std::optional<DWORD> lightMode;
        std::vector<std::string> calls;
    };
    // The value the program passes is 1 only when AppsUseLightTheme is 0, and 0 for any other
    // value. When AppsUseLightTheme is absent, the program makes no call at all.
    const Row rows[] = {
        {"dark", 0u, {"dwm attribute 20 1"}},
        {"light", 1u, {"dwm attribute 20 0"}},
        {"any other value", 2u, {"dwm attribute 20 0"}},
        {"value missing", std::nullopt, {}},
    };
    Installation installation(Installation::App::TestApp, Installation::Dwm::Recorder);
    for (const Row &row : rows) {
        currentCase = std::string("titleBar/") + row.name;
        AppMode::set(row.lightMode);
        HostProcess program(installation.program(), L"", recordDwm);
        CHECK_OUTPUT(program.waitForLine("redraw forced"), program);
        // The title bar is set before the engine forces its redraw, so the calls are complete by
        // now.
        CHECK_OUTPUT(dwmCalls(program) == row.calls, program);
        CHECK(program.closeAndWait() == 0u);
    }

    currentCase = "titleBar/switched while running";
    // Started in light mode, so the startup call records 0 before any change.
    AppMode::set(1u);
    HostProcess program(installation.program(), L"", recordDwm);
    CHECK_OUTPUT(program.waitForLine("redraw forced"), program);
    HWND shown = program.window();
    CHECK(shown != nullptr);
    // The colourisation message, and the settings change that names the app
    // mode, each apply the value again.
    AppMode::set(0u);
    SendMessageW(shown, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0);
    // The list holds every call since start: the light call made at startup, then the dark call
    // made after the message.
    const std::vector<std::string> toDark{"dwm attribute 20 0", "dwm attribute 20 1"};
    CHECK_OUTPUT(waitFor([&] { return dwmCalls(program) == toDark; }), program);
    AppMode::set(1u);
    DWORD_PTR ignored = 0;
    // SMTO_BLOCK waits up to 10 s for the program to handle the change. The LPARAM is the setting
    // area that the program has to recognise.
    SendMessageTimeoutW(shown, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_BLOCK,
                        10000, &ignored);
    const std::vector<std::string> backToLight{"dwm attribute 20 0", "dwm attribute 20 1", "dwm attribute 20 0"};
    CHECK_OUTPUT(waitFor([&] { return dwmCalls(program) == backToLight; }), program);
    CHECK(program.closeAndWait() == 0u);
}

// Resources are read from the program in the build folder rather than from an Installation copy.
// The first resize leaves the wintest folder, and the second leaves the build folder above it.
std::wstring programInBuild()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring build(path, length);
    build.resize(build.find_last_of(L'\\')); // wintest
    build.resize(build.find_last_of(L'\\'));
    return build + L"\\tellwick_softphone.exe";
}

void resources()
{
    currentCase = "resources/version record";
    const std::wstring program = programInBuild();
    DWORD unused = 0;
    // The size is 0 when the file has no version record, which leaves the vector empty and skips
    // the string checks.
    std::vector<char> record(GetFileVersionInfoSizeW(program.c_str(), &unused));
    CHECK(!record.empty() && GetFileVersionInfoW(program.c_str(), 0, DWORD(record.size()), record.data()));
    if (!record.empty()) {
        struct Row {
            const wchar_t *name;
            const wchar_t *value;
        };
        const Row rows[] = {
            {L"CompanyName", L"Tellwick"},
            {L"ProductName", L"Tellwick"},
            {L"FileDescription", L"Tellwick Softphone"},
            {L"InternalName", L"tellwick_softphone"},
            {L"OriginalFilename", L"tellwick_softphone.exe"},
            {L"FileVersion", L"1.16.37+79"},
            {L"ProductVersion", L"1.16.37+79"},
        };
        for (const Row &row : rows) {
            wchar_t *value = nullptr;
            UINT length = 0;
            // The strings must sit under this language and code page pair. A record built with
            // another pair gives "(none)" for every name.
            const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + row.name;
            VerQueryValueW(record.data(), path.c_str(), reinterpret_cast<void **>(&value), &length);
            const std::wstring found = value ? std::wstring(value) : L"(none)";
            check(found == row.value, "version string",
                  std::string(row.name, row.name + std::wcslen(row.name)) + " is " +
                      std::string(found.begin(), found.end()));
        }
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        VerQueryValueW(record.data(), L"\\", reinterpret_cast<void **>(&fixed), &length);
        CHECK(fixed && fixed->dwFileVersionMS == MAKELONG(16, 1) && fixed->dwFileVersionLS == MAKELONG(79, 37));
        CHECK(fixed && fixed->dwProductVersionMS == MAKELONG(16, 1) && fixed->dwProductVersionLS == MAKELONG(79, 37));
    }

    // Mapped only as data, so none of the program's code runs and only its resources are read.
    HMODULE file = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    CHECK(file != nullptr);
    if (!file)
        return;

    currentCase = "resources/icon";
    HRSRC group = FindResourceW(file, MAKEINTRESOURCEW(101), RT_GROUP_ICON);
    CHECK(group != nullptr);
    if (group) {
        // GRPICONDIR: reserved, type, count, then the entries.
        const auto *header = static_cast<const WORD *>(LockResource(LoadResource(file, group)));
        // The count is the third WORD of the header, and the icon group must list 7 images.
        CHECK(header && header[2] == 7);
    }

    currentCase = "resources/manifest";
    HRSRC manifest = FindResourceW(file, MAKEINTRESOURCEW(1), RT_MANIFEST);
    CHECK(manifest != nullptr);
    if (manifest) {
        const char *text = static_cast<const char *>(LockResource(LoadResource(file, manifest)));
        const std::string xml(text, SizeofResource(file, manifest));
        // Looks for substrings in the raw XML rather than parsing it, so any layout of the
        // manifest passes as long as these texts appear.
        for (const char *expected : {"level=\"asInvoker\"", ">PerMonitorV2<",
                                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {
            check(xml.find(expected) != std::string::npos, "manifest names", expected);
        }
    }
    FreeLibrary(file);
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    // Unbuffered, so FAIL lines reach the log at once, even if the test process is killed partway
    // through.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    // Without a group, or with an unknown one, the usage line is printed and the exit code is 2,
    // kept apart from 1 for failures.
    const std::wstring group = argc > 1 ? argv[1] : L"";
    if (group == L"window")
        window();
    else if (group == L"startFailure")
        startFailure();
    else if (group == L"arguments")
        arguments();
    else if (group == L"titleBar")
        titleBar();
    else if (group == L"resources")
        resources();
    else {
        std::printf("usage: tst_win32host window|startFailure|arguments|titleBar|resources\n");
        return 2;
    }
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
