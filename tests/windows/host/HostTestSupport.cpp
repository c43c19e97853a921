// What every host test needs: the host registered in the test's Wine prefix with COM initialised on the
// test thread, and a way to see whether a host process is running (tests run one after another, so any
// FtpApiHost.exe in this prefix is the one under test).
#include "HostTestSupport.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "ComHelpers.h"
#include "Text.h"
#include "WinePath.h"

namespace hosttest {

std::vector<DWORD> HostProcesses() {
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return ids;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"FtpApiHost.exe") == 0) {
            ids.push_back(entry.th32ProcessID);
        }
    }
    CloseHandle(snapshot);
    return ids;
}

// Polls (the host ends asynchronously after the last release); false when it is still there after the limit.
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

int RunHost(const std::wstring& arguments) {
    std::wstring commandLine = L"\"" + testsupport::WinePath(FTPAPIHOST_EXE) + L"\" " + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return -1;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

namespace {

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        com_ = std::make_unique<common::win::ComInitScope>(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(com_->ok());
        ASSERT_EQ(RunHost(L"/RegServer"), 0);
    }
    void TearDown() override { com_.reset(); }

private:
    std::unique_ptr<common::win::ComInitScope> com_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace

}  // namespace hosttest
