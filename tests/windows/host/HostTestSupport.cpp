// What every host test needs: the host registered in the test's Wine prefix with COM initialised on the
// test thread.
#include "HostTestSupport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "ComHelpers.h"
#include "Processes.h"
#include "WinePath.h"

namespace hosttest {

int RunHost(const std::wstring& arguments) {
    return static_cast<int>(
        testsupport::RunAndWait(L"\"" + testsupport::WinePath(FTPAPIHOST_EXE) + L"\" " + arguments));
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
