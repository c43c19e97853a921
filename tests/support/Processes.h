// Programs the tests start and wait for: a command run to its end, and the reference host's processes
// (tests run one after another, so any FtpApiHost.exe of the test's Wine prefix is the one under test).
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "Unique.h"

namespace testsupport {

// A program the test started, owned until Close or Kill lets it go (or the owner's end, which leaves it
// running).
//   StartedProgram flingpad;   ASSERT_TRUE(flingpad.Start(L"\"" + exe + L"\"", folder));
//   ...   flingpad.Close(FindWindowW(...));
class StartedProgram {
public:
    // Runs a command line in folder (empty: the test's own). Under a heavily loaded machine Wine now and
    // then fails to start a program at the first try, so it tries three times; false when none started.
    bool Start(const std::wstring& commandLine, const std::wstring& folder = L"");
    // Asks window (when there is one) to close, gives the program 20 s to end, then ends it.
    void Close(HWND window);
    // Ends the program at once with this exit code and waits up to 10 s for it to be gone.
    void Kill(UINT exitCode);
    explicit operator bool() const noexcept { return static_cast<bool>(process_); }
    HANDLE process() const noexcept { return process_.get(); }
    DWORD id() const noexcept { return id_; }

private:
    void Release() noexcept;

    common::win::UniqueHandle process_, thread_;
    DWORD id_ = 0;
};

// Runs a command line and returns its exit code: STILL_ACTIVE when it did not end within the limit,
// (DWORD)-1 when it did not start.
DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// Ends the process with this id at once (exit code exitCode) and waits up to 10 s for it to be gone; false
// when it could not be opened or ended.
bool KillProcess(DWORD id, UINT exitCode);

// Ids of the processes of this Wine prefix that run the program with this file name ("Twinnel.exe").
std::vector<DWORD> ProcessesNamed(const std::wstring& exe);
// Ids of the FtpApiHost.exe processes of this Wine prefix.
std::vector<DWORD> HostProcesses();
// Polls (the host ends asynchronously after its last client lets go); false when one is still there after
// the limit.
bool WaitForNoHost(std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace testsupport
