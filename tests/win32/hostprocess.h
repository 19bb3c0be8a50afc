#pragma once

// The fixture of the Windows program's tests: a throw-away installation of
// the program and one run of it, with its output and its window.

#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wintest {

// Polls `condition` every 20 ms until it holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = 30000);

// A folder under %TEMP% with the program and the engine DLL, and a data
// folder with the application library chosen; removed again on destruction.
class Installation
{
public:
    enum class App {
        TestApp,      // data\app.so is the test application
        Missing,      // no data folder at all
        NoEntryPoint, // data\app.so is a DLL without the entry point
    };
    enum class Dwm { System, Recorder };

    explicit Installation(App app, Dwm dwm = Dwm::System);
    ~Installation();
    Installation(const Installation &) = delete;
    Installation &operator=(const Installation &) = delete;

    std::wstring program() const { return m_folder + L"\\tellwick_softphone.exe"; }

private:
    std::wstring m_folder;
};

// One run of the program, with standard output and error read into one text.
class HostProcess
{
public:
    using Environment = std::vector<std::pair<std::wstring, std::wstring>>;

    // Starts `program` with the command line `"program" arguments`, in a
    // working folder other than its own, with `environment` added to this
    // process's.
    HostProcess(const std::wstring &program, const std::wstring &arguments, const Environment &environment = {});
    ~HostProcess();
    HostProcess(const HostProcess &) = delete;
    HostProcess &operator=(const HostProcess &) = delete;

    // Everything written so far, without "\r".
    std::string output() const;
    std::vector<std::string> lines() const;
    bool hasLine(const std::string &line) const;
    bool waitForLine(const std::string &line, int timeoutMs = 30000) const;

    // The program's top-level window, or null.
    HWND window() const;
    // Closes the window as the user does and waits for the process to end.
    std::optional<DWORD> closeAndWait(int timeoutMs = 30000);
    // The exit code once the process has ended and all it wrote has been
    // read; none if that takes longer than `timeoutMs`.
    std::optional<DWORD> waitForExit(int timeoutMs = 30000);

private:
    PROCESS_INFORMATION m_process{};
    HANDLE m_outputRead = nullptr;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::string m_output;
    bool m_outputClosed = false;
};

} // namespace wintest
