// Shared by the host tests: the host registered with COM initialised on the test thread (for the whole
// program), a fixture with the FTP fixture's server and folders of the test's own, and raw IDispatch calls
// for the tests that reach the host past our adapter. Running the host is tests/support's (HostProgram.h).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ComHelpers.h"
#include "DispatchHostApi.h"
#include "FtpServerInfo.h"

namespace hosttest {

constexpr std::int32_t kLocal = 0;
constexpr std::int32_t kRemote = 1;

// A test that starts with no host running, against the FTP fixture's server, in folders of its own:
// unique_ (the prefix, the test's name and the process id) names one below the server's root (remoteDir_)
// and one in the temporary folder (localDir_). TearDown removes both; a derived TearDown calls it last.
class HostFolderTest : public ::testing::Test {
protected:
    explicit HostFolderTest(std::wstring prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override;
    void TearDown() override;

    // Connects api to the fixture's server as its user.
    std::int32_t Connect(common::HostApi& api, std::wstring password);
    // "/<unique_>[/sub]" on the server.
    std::wstring RemotePathOf(const std::wstring& sub = L"") const;

    testsupport::FtpServerInfo server_;
    std::wstring unique_;
    std::filesystem::path remoteDir_, localDir_;

private:
    std::wstring prefix_;
};

// What a raw IDispatch::Invoke gave back.
struct Outcome {
    HRESULT hr = E_FAIL;
    VARIANT result;
    std::wstring description, source;
    UINT argError = ~0u;
    Outcome() { VariantInit(&result); }
    ~Outcome() { VariantClear(&result); }
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    std::wstring Text() const { return V_VT(&result) == VT_BSTR ? std::wstring(V_BSTR(&result)) : std::wstring(); }
};

// Arguments as a late-bound caller builds them: a value, or a reference to storage the caller keeps.
VARIANT I4(LONG v);
VARIANT Ref(VARTYPE type, void* where);

// GetDateComponents' arguments as late-bound callers pass them: the date text, then each output by reference
// in a type of the caller's own (a VARIANT for the month, a text for the minute).
struct DateComponentsInEachType {
    BSTR date = SysAllocString(L"2021-03-04 05:06:07");
    SHORT year = 0;
    VARIANT month;
    LONG day = 0;
    double hour = 0;
    BSTR minute = SysAllocString(L"old");
    LONGLONG second = 0;

    DateComponentsInEachType() { VariantInit(&month); }
    ~DateComponentsInEachType();
    DateComponentsInEachType(const DateComponentsInEachType&) = delete;
    DateComponentsInEachType& operator=(const DateComponentsInEachType&) = delete;
    // In call order; text: the date to ask about, when not `date`.
    std::vector<VARIANT> Args(BSTR* text = nullptr);
    // Expects every output to hold what the call should have written, each in its caller's type.
    void ExpectWritten(SHORT y, LONG mo, LONG d, double h, const wchar_t* mi, LONGLONG s) const;
};

// Creates "FTP.API" in the host as a late-bound client does (CLSIDFromProgID, CoCreateInstance).
void CreateHostDispatch(common::win::ComPtr<IDispatch>& dispatch);
// Looks the name up and invokes it as a method; args in call order, the caller keeps what they point at.
void Call(IDispatch* dispatch, const wchar_t* name, std::vector<VARIANT> args, Outcome& out);

}  // namespace hosttest
