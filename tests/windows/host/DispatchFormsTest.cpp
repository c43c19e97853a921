// The host's IDispatch as late-bound callers other than our adapter reach it: names in any case, arguments
// by value or by reference in whatever type converts, outputs written back in the caller's own types, and
// errors as DISP_E_EXCEPTION with a description. Raw Invoke calls, since the adapter only sends its own forms.
#include <windows.h>
#include <oleauto.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComHelpers.h"
#include "HostTestSupport.h"
#include "Processes.h"

namespace {

using common::win::ComPtr;
using hosttest::I4;
using hosttest::Outcome;
using hosttest::Ref;

// Each test waits until no host runs, creates a host dispatch, and in TearDown releases it and
// waits for the host to exit.
class DispatchFormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::WaitForNoHost());
        ASSERT_NO_FATAL_FAILURE(hosttest::CreateHostDispatch(dispatch_));
    }
    void TearDown() override {
        dispatch_.reset();
        EXPECT_TRUE(testsupport::WaitForNoHost());
    }

    // args in call order; the caller keeps ownership of what they point at.
    void Call(const wchar_t* name, std::vector<VARIANT> args, Outcome& out) {
        hosttest::Call(dispatch_.get(), name, std::move(args), out);
    }

    ComPtr<IDispatch> dispatch_;
};

TEST_F(DispatchFormsTest, NamesAreFoundInAnyCaseAndUnknownNamesAreRefused) {
    // Three casings of one name must all map to the same DISPID.
    const wchar_t* names[] = {L"GetQueueItemCount", L"getqueueitemcount", L"GETQUEUEITEMCOUNT"};
    DISPID first = 0;
    for (const wchar_t* name : names) {
        LPOLESTR n[] = {const_cast<LPOLESTR>(name)};
        DISPID id = 0;
        ASSERT_EQ(dispatch_->GetIDsOfNames(IID_NULL, n, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        if (first == 0) {
            first = id;
        }
        EXPECT_EQ(id, first);
    }
    // Format is not a host member, so it is refused with DISP_E_UNKNOWNNAME.
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"Format")};
    DISPID id = 0;
    EXPECT_EQ(dispatch_->GetIDsOfNames(IID_NULL, unknown, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST_F(DispatchFormsTest, DateComponentsAreWrittenInEachCallersOwnType) {
    hosttest::DateComponentsInEachType parts;
    {
        Outcome out;
        // The same outputs as in the helper test, here answered by the host with no listing first.
        Call(L"GetDateComponents", parts.Args(), out);
        EXPECT_EQ(out.hr, S_OK);
    }
    parts.ExpectWritten(2021, 3, 4, 5.0, L"6", 7);
}

TEST_F(DispatchFormsTest, ArgumentsConvertFromAnyFormThatHoldsTheValue) {
    Outcome plain;
    // The plain by-value I4 answer is the text every other form must match.
    Call(L"GetCurrentDir", {I4(0)}, plain);
    ASSERT_EQ(plain.hr, S_OK);
    ASSERT_EQ(V_VT(&plain.result), VT_BSTR);
    const std::wstring expected(V_BSTR(&plain.result));

    VARIANT text;
    V_VT(&text) = VT_BSTR;
    V_BSTR(&text) = SysAllocString(L"0");
    SHORT shortSide = 0;
    VARIANT wrapped;
    V_VT(&wrapped) = VT_I2;
    V_I2(&wrapped) = 0;
    LONGLONG longSide = 0;
    // Side 0 as the text "0", a by-reference I2, a by-reference VARIANT holding an I2, and a
    // by-reference I8. The vector copies the VARIANT structs bitwise, so text's BSTR is freed
    // once, at the end.
    const std::vector<VARIANT> forms = {text, Ref(VT_I2, &shortSide), Ref(VT_VARIANT, &wrapped), Ref(VT_I8, &longSide)};
    for (const VARIANT& form : forms) {
        Outcome out;
        Call(L"GetCurrentDir", {form}, out);
        ASSERT_EQ(out.hr, S_OK) << V_VT(&form);
        ASSERT_EQ(V_VT(&out.result), VT_BSTR);
        EXPECT_EQ(std::wstring(V_BSTR(&out.result)), expected) << V_VT(&form);
    }
    VariantClear(&text);
}

TEST_F(DispatchFormsTest, FailuresComeBackAsAutomationErrors) {
    {
        Outcome out;
        // Index 100000 is far past any entry of the local listing.
        Call(L"GetDirItem", {I4(0), I4(100000), I4(1)}, out);
        EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(out.description, L"Index out of range");
        EXPECT_EQ(out.source, L"FTP.API");
    }
    {
        Outcome out;
        // Side 1 with no server connected.
        Call(L"GetCurrentDir", {I4(1)}, out);
        EXPECT_EQ(out.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(out.description, L"Not connected to a server");
    }
    {
        Outcome out;
        // ChDir gets only the side, without the path it also takes.
        Call(L"ChDir", {I4(0)}, out);
        EXPECT_EQ(out.hr, DISP_E_BADPARAMCOUNT);
    }
    {
        VARIANT word;
        V_VT(&word) = VT_BSTR;
        V_BSTR(&word) = SysAllocString(L"local");
        Outcome out;
        Call(L"GetDirItemCount", {word}, out);
        EXPECT_EQ(out.hr, DISP_E_TYPEMISMATCH);
        // argError 0 names the only argument.
        EXPECT_EQ(out.argError, 0u);
        VariantClear(&word);
    }
}

TEST_F(DispatchFormsTest, UrlComponentsGoIntoVariantsByReference) {
    BSTR url = SysAllocString(L"ftp://joe:pw@example.org:2121/pub/f.zip");
    VARIANT outs[6];
    // VariantInit leaves each output VT_EMPTY, so the host can write its own types and
    // VariantClear is valid.
    for (VARIANT& v : outs) {
        VariantInit(&v);
    }
    Outcome out;
    Call(L"SeparateURLComponents",
         {Ref(VT_BSTR, &url), Ref(VT_VARIANT, &outs[0]), Ref(VT_VARIANT, &outs[1]), Ref(VT_VARIANT, &outs[2]),
          Ref(VT_VARIANT, &outs[3]), Ref(VT_VARIANT, &outs[4]), Ref(VT_VARIANT, &outs[5])},
         out);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_EQ(V_VT(&out.result), VT_I4);
    EXPECT_EQ(V_I4(&out.result), 0);
    // Output 1 is the port, written as an I4. The other five outputs are BSTRs for host, user,
    // password, directory and file name.
    ASSERT_EQ(V_VT(&outs[1]), VT_I4);
    EXPECT_EQ(V_I4(&outs[1]), 2121);
    // nullptr at index 1 because the port is checked as a number, not a text.
    const wchar_t* texts[] = {L"example.org", nullptr, L"joe", L"pw", L"/pub", L"f.zip"};
    for (int i : {0, 2, 3, 4, 5}) {
        ASSERT_EQ(V_VT(&outs[i]), VT_BSTR) << i;
        EXPECT_EQ(std::wstring(V_BSTR(&outs[i])), texts[i]);
    }
    for (VARIANT& v : outs) {
        VariantClear(&v);
    }
    SysFreeString(url);
}

}  // namespace
