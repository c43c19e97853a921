#include "Processes.h"

#include <tlhelp32.h>

#include <thread>

namespace testsupport {

DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs) {
    std::wstring line = commandLine;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Under a heavily loaded machine Wine now and then fails to start a program at the first try.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        line = commandLine;
        started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi) != 0;
        if (!started) {
            Sleep(1000);
        }
    }
    if (!started) {
        return static_cast<DWORD>(-1);
    }
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

std::vector<DWORD> ProcessesNamed(const std::wstring& exe) {
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, exe.c_str()) == 0) {
            ids.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

std::vector<DWORD> HostProcesses() {
    return ProcessesNamed(L"FtpApiHost.exe");
}

bool WaitForNoHost(std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!HostProcesses().empty()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace testsupport
