/*
 * Starts, waits for and ends processes for tests. StartedProgram owns the process and thread
 * handles of one program it started. Close and Kill end that program, and its destructor only
 * closes the handles. The free functions run a command to completion, end a process by id, and
 * find processes by file name to poll until the host is gone.
 */
#include "Processes.h"

#include <tlhelp32.h>

#include <thread>

namespace testsupport {

bool StartedProgram::Start(const std::wstring& commandLine, const std::wstring& folder) {
    // Lets go of any program started before, without ending it.
    Release();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A fresh copy each try, since CreateProcessW may change the buffer it is given.
        std::wstring line = commandLine;  // CreateProcessW may write to it
        if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
            process_.reset(pi.hProcess);
            thread_.reset(pi.hThread);
            id_ = pi.dwProcessId;
            return true;
        }
        // Waits 1 s between tries, and after the last one as well.
        Sleep(1000);
    }
    return false;
}

void StartedProgram::Close(HWND window) {
    if (!process_) {
        return;
    }
    if (window) {
        // Posted, not sent, so an unresponsive program cannot block the test. The wait below
        // bounds how long it gets.
        PostMessageW(window, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process_.get(), 20000) != WAIT_OBJECT_0) {
        TerminateProcess(process_.get(), 1);
    }
    Release();
}

namespace {

bool EndAndWait(HANDLE process, UINT exitCode) {
    const bool ended = TerminateProcess(process, exitCode) != 0;
    // Waits so the process is gone before the caller goes on. The result reflects only whether
    // TerminateProcess succeeded.
    WaitForSingleObject(process, 10000);
    return ended;
}

}  // namespace

void StartedProgram::Kill(UINT exitCode) {
    if (!process_) {
        return;
    }
    EndAndWait(process_.get(), exitCode);
    Release();
}

// Resetting the handles closes them; it does not end the process.
void StartedProgram::Release() noexcept {
    thread_.reset();
    process_.reset();
    id_ = 0;
}

DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs) {
    StartedProgram program;
    if (!program.Start(commandLine)) {
        return static_cast<DWORD>(-1);
    }
    // Stays STILL_ACTIVE when the wait times out. The program's destructor then leaves it running.
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(program.process(), timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(program.process(), &code);
    }
    return code;
}

bool KillProcess(DWORD id, UINT exitCode) {
    // Opens with only the rights needed to end the process and wait for it.
    const common::win::UniqueHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    return process && EndAndWait(process.get(), exitCode);
}

std::vector<DWORD> ProcessesNamed(const std::wstring& exe) {
    std::vector<DWORD> ids;
    // INVALID_HANDLE_VALUE when it fails, as CreateFileW's handles.
    const common::win::UniqueFile snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        return ids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        // File names are compared without regard to case.
        if (_wcsicmp(entry.szExeFile, exe.c_str()) == 0) {
            ids.push_back(entry.th32ProcessID);
        }
    }
    return ids;
}

std::vector<DWORD> HostProcesses() {
    return ProcessesNamed(L"FtpApiHost.exe");
}

bool WaitForNoHost(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 100 ms and returns true at once when no host is running.
    while (!HostProcesses().empty()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace testsupport
