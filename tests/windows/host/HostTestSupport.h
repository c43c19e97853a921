// Shared by the host tests: running FtpApiHost.exe with a switch. Its processes are tests/support's
// (Processes.h).
#pragma once

#include <windows.h>

#include <string>

namespace hosttest {

// Runs the host with a command line (e.g. "/RegServer") and returns its exit code, -1 if it did not start.
int RunHost(const std::wstring& arguments);

}  // namespace hosttest
