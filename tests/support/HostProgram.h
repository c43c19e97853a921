// The build's FtpApiHost.exe run with a switch, and registered before a test program's first test. Header
// only, for test programs built with FTPAPIHOST_EXE (the host's Linux path).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Processes.h"
#include "WinePath.h"

namespace testsupport {

// Runs the host with a command line ("/RegServer") and returns its exit code as RunAndWait does.
inline DWORD RunHost(const std::wstring& arguments, DWORD timeoutMs = 60000) {
    return RunAndWait(L"\"" + WinePath(FTPAPIHOST_EXE) + L"\" " + arguments, timeoutMs);
}

// Registers the host in the test's Wine prefix once, before the first test:
//   const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new testsupport::RegisteredHost);
class RegisteredHost : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_EQ(RunHost(L"/RegServer"), 0u); }
};

}  // namespace testsupport
