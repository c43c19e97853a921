// Shared by the host tests: the host's process, running FtpApiHost.exe with a switch.
#pragma once

#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

namespace hosttest {

// Ids of the FtpApiHost.exe processes of this Wine prefix.
std::vector<DWORD> HostProcesses();
// Polls (the host ends asynchronously after the last release); false when one is still there after the limit.
bool WaitForNoHost(std::chrono::seconds limit = std::chrono::seconds(20));
// Runs the host with a command line (e.g. "/RegServer") and returns its exit code, -1 if it did not start.
int RunHost(const std::wstring& arguments);

}  // namespace hosttest
