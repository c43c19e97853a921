// Programs the tests start and wait for: a command run to its end, and the reference host's processes
// (tests run one after another, so any FtpApiHost.exe of the test's Wine prefix is the one under test).
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

// Runs a command line and returns its exit code: STILL_ACTIVE when it did not end within the limit,
// (DWORD)-1 when it did not start.
DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// Ids of the processes of this Wine prefix that run the program with this file name ("Twinnel.exe").
std::vector<DWORD> ProcessesNamed(const std::wstring& exe);
// Ids of the FtpApiHost.exe processes of this Wine prefix.
std::vector<DWORD> HostProcesses();
// Polls (the host ends asynchronously after its last client lets go); false when one is still there after
// the limit.
bool WaitForNoHost(std::chrono::seconds limit = std::chrono::seconds(20));

}  // namespace testsupport
