/*
 * Builds a throw-away copy of the program under %TEMP% and runs it as a child process whose
 * standard output and error share one pipe. Installation copies the program and the engine into a
 * fresh folder, and optionally the DWM recorder and an application library. It deletes the whole
 * tree when destroyed, so it is declared before any HostProcess run from it and outlives that
 * process. HostProcess starts the child with extra environment variables, and a reader thread
 * appends everything from the pipe to one text under a mutex until the pipe closes. The query
 * methods read that text and waitFor polls them, while the destructor kills a child that is still
 * running before it joins the reader.
 */
#include "hostprocess.h"

#include <chrono>
#include <stdexcept>

namespace wintest {

namespace {

// Folder of the test executable itself, without the trailing backslash. It is used to find the
// build folder one level up and the recorder dwmapi.dll that sits beside the test.
std::wstring folderOfThisProgram()
{
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// The build folder: the program, the engine and data\ (this test is in
// wintest\ below it).
std::wstring buildFolder()
{
    const std::wstring own = folderOfThisProgram();
    return own.substr(0, own.find_last_of(L'\\'));
}

// Overwrites an existing target. A failed copy becomes an exception, so a broken build stops the
// case before any program is started.
void copy(const std::wstring &from, const std::wstring &to)
{
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        throw std::runtime_error("cannot copy a file of the installation");
}

// Deletes depth-first: files are deleted and subfolders emptied before RemoveDirectoryW, which
// removes only empty folders. Failures are ignored, so a file still in use stays behind together
// with its folders.
void removeTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // The listing includes entries for the folder itself and its parent, and recursing
            // into them would climb out of the tree.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &entry));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// Passed to matchWindow through the LPARAM of EnumWindows: the process to look for goes in, and
// the first matching window comes out, or null if there is none.
struct WindowSearch {
    DWORD processId;
    HWND found;
};

// Returning FALSE stops the enumeration at the first top-level window that both belongs to the
// process and has the program's window class. Other top-level windows of the same process, such as
// the engine's view before it is parented, are skipped. Class names longer than the 64-character
// buffer are truncated and cannot match.
BOOL CALLBACK matchWindow(HWND window, LPARAM searchPointer)
{
    auto *search = reinterpret_cast<WindowSearch *>(searchPointer);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && std::wstring(className) == L"KESTREL_RUNNER_WIN32_WINDOW") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// The condition is checked before every sleep, so a condition that already holds returns at once.
// A timeout of 0 still checks the condition at least once, and the last check can come up to one
// 20 ms sleep after the deadline.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Sleep(20);
    }
    return true;
}

// Each installation gets its own folder named after this process ID and a serial count, so the
// cases of one run, and test runs going on at the same time, never share files.
Installation::Installation(App app, Dwm dwm)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int serial = 0;
    m_folder = std::wstring(temp) + L"tellwick-win-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial);
    CreateDirectoryW(m_folder.c_str(), nullptr);
    const std::wstring build = buildFolder();
    copy(build + L"\\tellwick_softphone.exe", program());
    copy(build + L"\\kestrel_engine.dll", m_folder + L"\\kestrel_engine.dll");
    // A dwmapi.dll beside the program is what a native override of dwmapi loads instead of the
    // system's.
    if (dwm == Dwm::Recorder)
        copy(folderOfThisProgram() + L"\\dwmapi.dll", m_folder + L"\\dwmapi.dll");
    if (app == App::Missing)
        return;
    CreateDirectoryW((m_folder + L"\\data").c_str(), nullptr);
    // For NoEntryPoint the engine DLL serves as the application library: it loads as a DLL but
    // lacks the entry point.
    copy(app == App::TestApp ? build + L"\\data\\app.so" : build + L"\\kestrel_engine.dll",
         m_folder + L"\\data\\app.so");
}

Installation::~Installation()
{
    removeTree(m_folder);
}

HostProcess::HostProcess(const std::wstring &program, const std::wstring &arguments, const Environment &environment)
{
    // The pipe is created inheritable, and then the read end is taken out of inheritance, so the
    // child gets only the write end.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outputWrite = nullptr;
    CreatePipe(&m_outputRead, &outputWrite, &inheritable, 0);
    SetHandleInformation(m_outputRead, HANDLE_FLAG_INHERIT, 0);

    // The child takes a copy of this environment when it is created.
    std::vector<std::pair<std::wstring, std::optional<std::wstring>>> saved;
    // The extra variables reach the child by changing this process's own environment for a moment.
    // With a null environment, CreateProcessW hands the child a copy of the parent's. Old values
    // are saved first, with absent ones as nullopt, and put back right after the child starts.
    for (const auto &[name, value] : environment) {
        wchar_t old[1024];
        const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 1024);
        saved.emplace_back(name, length ? std::optional<std::wstring>(std::wstring(old, length)) : std::nullopt);
        SetEnvironmentVariableW(name.c_str(), value.c_str());
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputWrite;
    startup.hStdError = outputWrite;
    // The path is quoted so that a blank in %TEMP% does not split it. The arguments are appended
    // verbatim, so each case controls exactly how the child splits them.
    std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Inheriting handles (TRUE) is what passes the pipe's write end to the child. The working
    // folder is %TEMP%, not the installation, so the program must find its files by its own path.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        temp, &startup, &m_process);

    // This runs whether or not the child started, so a failed start does not leave the test
    // variables set for later cases.
    for (const auto &[name, value] : saved)
        SetEnvironmentVariableW(name.c_str(), value ? value->c_str() : nullptr);
    // Closing this process's copy of the write end leaves the child as its only holder. ReadFile
    // then fails once the child exits, which is what ends the reader thread.
    CloseHandle(outputWrite);
    if (!started)
        throw std::runtime_error("cannot start the program");

    // Reads until ReadFile fails or returns zero bytes, which happens once every write end is
    // closed. '\r' is dropped so that lines split on '\n' alone. m_outputClosed marks that nothing
    // more will arrive, and waitForExit waits for it.
    m_reader = std::thread([this] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(m_outputRead, buffer, sizeof buffer, &read, nullptr) && read > 0) {
            std::lock_guard lock(m_mutex);
            for (DWORD i = 0; i < read; ++i) {
                if (buffer[i] != '\r')
                    m_output += buffer[i];
            }
        }
        std::lock_guard lock(m_mutex);
        m_outputClosed = true;
    });
}

// A child whose handle is not yet signalled is killed with exit code 99 and waited for. This
// closes its end of the pipe so that the reader thread can be joined.
HostProcess::~HostProcess()
{
    if (WaitForSingleObject(m_process.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, INFINITE);
    }
    m_reader.join();
    CloseHandle(m_outputRead);
    CloseHandle(m_process.hThread);
    CloseHandle(m_process.hProcess);
}

std::string HostProcess::output() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

// Text after the last '\n' is left out, so a line still being written is never reported half done.
// For example, "a\nb" gives {"a"}.
std::vector<std::string> HostProcess::lines() const
{
    std::vector<std::string> lines;
    const std::string text = output();
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Compares whole lines, so "frame rendered" does not match a longer line that contains it. Each
// call copies and splits the whole output again.
bool HostProcess::hasLine(const std::string &line) const
{
    for (const std::string &written : lines()) {
        if (written == line)
            return true;
    }
    return false;
}

bool HostProcess::waitForLine(const std::string &line, int timeoutMs) const
{
    return waitFor([&] { return hasLine(line); }, timeoutMs);
}

// Searched afresh on every call. The result is null before the program has made its window and
// after the window is gone.
HWND HostProcess::window() const
{
    WindowSearch search{m_process.dwProcessId, nullptr};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// With no window to close, nothing is posted, and this only waits for the process to end by
// itself.
std::optional<DWORD> HostProcess::closeAndWait(int timeoutMs)
{
    if (HWND shown = window())
        PostMessageW(shown, WM_CLOSE, 0, 0);
    return waitForExit(timeoutMs);
}

// Both waits share one budget: the time spent waiting for the process is taken off the time left
// for the reader to see the pipe close. For example, with timeoutMs 30000 and a process that ends
// after 1200 ms, 28800 ms are left. A process that ends right at the limit leaves 0, which still
// allows one check.
std::optional<DWORD> HostProcess::waitForExit(int timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    if (WaitForSingleObject(m_process.hProcess, DWORD(timeoutMs)) != WAIT_OBJECT_0)
        return std::nullopt;
    // What the process wrote last may still be in the pipe.
    const int left = timeoutMs - int(GetTickCount64() - start);
    if (!waitFor([this] { std::lock_guard lock(m_mutex); return m_outputClosed; }, left > 0 ? left : 0))
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

} // namespace wintest
