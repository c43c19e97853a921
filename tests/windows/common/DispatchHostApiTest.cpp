// The adapter against an in-process IDispatch that records every argument's VARTYPE and by-reference flag:
// the forms are what the host was tested with, so each method's exact form is pinned here.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ComHelpers.h"
#include "ComObject.h"
#include "DispatchHostApi.h"

namespace {

using common::HostApi;
using common::HostError;
using common::win::ComInitScope;
using common::win::UniqueVariant;

// Describes one argument as "BASE[&]:value". The VARTYPE with its by-reference bit masked off
// names the base; only I2, I4 and BSTR are told apart, and anything else is "other". "&" marks a
// reference, and the value is read through the reference and turned into text. A by-reference I4
// holding 2121 gives "I4&:2121", and an empty by-reference BSTR gives "BSTR&:". When the copy or
// the conversion fails, the ":value" part is left off.
std::wstring Form(const VARIANT& v) {
    const VARTYPE base = V_VT(&v) & ~VT_BYREF;
    std::wstring form = base == VT_I2 ? L"I2" : base == VT_I4 ? L"I4" : base == VT_BSTR ? L"BSTR" : L"other";
    if (V_VT(&v) & VT_BYREF) {
        form += L"&";
    }
    // Initialised before anything can fail, so the VariantClear below is valid on every path and
    // frees the copied or converted string.
    VARIANT value;
    VariantInit(&value);
    // VariantCopyInd follows a VT_BYREF to the value it points at, so the text is the value the
    // caller passed and not a pointer. The conversion then works in place on this private copy and
    // leaves the caller's argument untouched.
    if (SUCCEEDED(VariantCopyInd(&value, const_cast<VARIANT*>(&v))) &&
        SUCCEEDED(VariantChangeType(&value, &value, 0, VT_BSTR))) {
        // The length comes from SysStringLen rather than from a terminator, so the whole string is
        // kept.
        form += L":" + std::wstring(V_BSTR(&value), SysStringLen(V_BSTR(&value)));
    }
    VariantClear(&value);
    return form;
}

// The methods the recorder answers; a method's DISPID is its place here plus one.
constexpr const wchar_t* kMethods[] = {L"RegisterEventListener",
                                       L"UnregisterEventListener",
                                       L"ShowWindow",
                                       L"ExitApp",
                                       L"ConnectEx",
                                       L"ChDir",
                                       L"GetCurrentDir",
                                       L"MakeDir",
                                       L"GetDirItemCount",
                                       L"GetDirItem",
                                       L"GetDateComponents",
                                       L"ClearQueue",
                                       L"AddToQueue",
                                       L"GetQueueItemCount",
                                       L"TransferQueue",
                                       L"SeparateURLComponents"};

// One Invoke as the recorder saw it: the method name found from its DISPID, and each argument's
// form in the order the caller wrote them.
struct RecordedCall {
    std::wstring method;
    std::vector<std::wstring> args;  // call order, each "FORM[&]:value"
};

// A scripted automation object. `respond` sees the method and the arguments in call order and may write
// by-reference outputs, set the result, or return an error HRESULT (filling EXCEPINFO for DISP_E_EXCEPTION).
// Lives in the fixture: nobody gives back the reference it starts with.
class Recorder final : public common::win::ComObject<IDispatch> {
public:
    // One entry per Invoke, appended in arrival order; a test clears it when it wants to see only
    // its own calls.
    std::vector<RecordedCall> calls;
    // How often each name was asked for, counted for every name passed in, known or not.
    std::map<std::wstring, int> lookups;
    // Optional; while it is empty, every Invoke returns S_OK and leaves the result as the adapter
    // gave it.
    std::function<HRESULT(const std::wstring&, std::vector<VARIANT*>&, VARIANT*, EXCEPINFO*)> respond;

    // Reporting no type information leaves name lookup through GetIDsOfNames as the only way to
    // reach the methods.
    IFACEMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    IFACEMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    // Matches names without regard to case and gives each one its place in kMethods plus one, so
    // no name ever receives 0. At the first unknown name it writes DISPID_UNKNOWN and returns
    // DISP_E_UNKNOWNNAME, leaving the ids of any later names unwritten. That unknown name is still
    // counted in lookups.
    IFACEMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (DISPID k = 0; k < DISPID(std::size(kMethods)); ++k) {
                if (_wcsicmp(names[i], kMethods[k]) == 0) {
                    ids[i] = k + 1;
                }
            }
            ++lookups[names[i]];
            if (ids[i] == DISPID_UNKNOWN) {
                return DISP_E_UNKNOWNNAME;
            }
        }
        return S_OK;
    }
    // The id must be one GetIDsOfNames handed out, from 1 to the number of methods, since it
    // indexes kMethods after one is subtracted.
    IFACEMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO* info, UINT*)
        override {
        RecordedCall call{kMethods[id - 1], {}};
        std::vector<VARIANT*> args;
        // Counting i from cArgs - 1 down to 0 turns the reversed rgvarg back into call order, and
        // with cArgs 0 the body never runs. For ConnectEx, rgvarg[3] is the host, and it is
        // recorded first.
        for (UINT i = params->cArgs; i-- > 0;) {  // rgvarg holds the last argument first
            call.args.push_back(Form(params->rgvarg[i]));
            // These are pointers into rgvarg itself, not copies, so respond can write a
            // by-reference output through args[k] and the caller sees it.
            args.push_back(&params->rgvarg[i]);
        }
        calls.push_back(call);
        // The call is recorded before respond runs, so a call that respond fails still appears in
        // calls.
        return respond ? respond(call.method, args, result, info) : S_OK;
    }
};

// Members are built in declaration order and destroyed in reverse. COM is set up before the
// adapter wraps the recorder, and the adapter goes before the recorder and before com_ ends.
class DispatchHostApiTest : public ::testing::Test {
protected:
    ComInitScope com_;
    Recorder recorder_;
    std::unique_ptr<HostApi> api_ = common::win::WrapDispatchHostApi(&recorder_);
};

// Each case makes one call on a fresh recording and checks that exactly one Invoke reached the
// named method with exactly these forms. In this table the values passed through locals arrive by
// reference and literals arrive by value. So the three ways to reach ChDir differ: ChDir(0, text)
// gives "I2:0", ChDirRef gives "I4&:1", and ChDirUp passes ".." as a plain BSTR.
TEST_F(DispatchHostApiTest, EachMethodPassesItsArgumentsInTheirExactForms) {
    struct Case {
        std::function<void(HostApi&)> call;
        std::wstring method;
        std::vector<std::wstring> args;
    };
    // y is shared by all six date outputs, so each one shows "I4&:0". o1 to o5 start empty, so
    // their forms end at the colon, and port 2121 is reused as SeparateURLComponents' port.
    std::int32_t side = 1, index = 4, port = 2121, y = 0;
    std::wstring text = L"x", host = L"h", user = L"u", pass = L"p", o1, o2, o3, o4, o5;
    const Case cases[] = {
        {[](HostApi& a) { a.RegisterEventListener(); }, L"RegisterEventListener", {}},
        {[](HostApi& a) { a.UnregisterEventListener(7); }, L"UnregisterEventListener", {L"I4:7"}},
        {[](HostApi& a) { a.ShowWindow(2); }, L"ShowWindow", {L"I2:2"}},
        {[](HostApi& a) { a.ExitApp(); }, L"ExitApp", {}},
        {[&](HostApi& a) { a.ConnectEx(host, port, user, pass); },
         L"ConnectEx",
         {L"BSTR&:h", L"I4&:2121", L"BSTR&:u", L"BSTR&:p"}},
        {[&](HostApi& a) { a.ChDir(0, text); }, L"ChDir", {L"I2:0", L"BSTR&:x"}},
        {[&](HostApi& a) { a.ChDirRef(side, text); }, L"ChDir", {L"I4&:1", L"BSTR&:x"}},
        {[&](HostApi& a) { a.ChDirUp(side); }, L"ChDir", {L"I4&:1", L"BSTR:.."}},
        {[&](HostApi& a) { a.GetCurrentDir(side); }, L"GetCurrentDir", {L"I4&:1"}},
        {[](HostApi& a) { a.GetCurrentDir16(0); }, L"GetCurrentDir", {L"I2:0"}},
        {[&](HostApi& a) { a.MakeDir(side, text); }, L"MakeDir", {L"I4&:1", L"BSTR&:x"}},
        {[&](HostApi& a) { a.GetDirItemCount(side); }, L"GetDirItemCount", {L"I4&:1"}},
        {[&](HostApi& a) { a.GetDirItemNumber(side, index, 3); }, L"GetDirItem", {L"I4&:1", L"I4&:4", L"I2:3"}},
        {[&](HostApi& a) { a.GetDirItemText(side, index, 1); }, L"GetDirItem", {L"I4&:1", L"I4&:4", L"I2:1"}},
        {[&](HostApi& a) { a.GetDateComponents(text, y, y, y, y, y, y); },
         L"GetDateComponents",
         {L"BSTR&:x", L"I4&:0", L"I4&:0", L"I4&:0", L"I4&:0", L"I4&:0", L"I4&:0"}},
        {[](HostApi& a) { a.ClearQueue(); }, L"ClearQueue", {}},
        {[&](HostApi& a) { a.AddToQueue(side, L"f.txt", 0, 0); },
         L"AddToQueue",
         {L"I4&:1", L"BSTR:f.txt", L"I2:0", L"I2:0"}},
        {[&](HostApi& a) { a.AddUrlToQueue(3, text, 0, 0); }, L"AddToQueue", {L"I2:3", L"BSTR&:x", L"I2:0", L"I2:0"}},
        {[](HostApi& a) { a.GetQueueItemCount(); }, L"GetQueueItemCount", {}},
        {[](HostApi& a) { a.TransferQueue(); }, L"TransferQueue", {}},
        {[&](HostApi& a) { a.SeparateURLComponents(text, o1, port, o2, o3, o4, o5); },
         L"SeparateURLComponents",
         {L"BSTR&:x", L"BSTR&:", L"I4&:2121", L"BSTR&:", L"BSTR&:", L"BSTR&:", L"BSTR&:"}},
    };
    for (const auto& c : cases) {
        recorder_.calls.clear();
        c.call(*api_);
        // ASSERT ends the loop at the first case with other than one call, so calls[0] is never
        // read from an empty recording.
        ASSERT_EQ(recorder_.calls.size(), 1u) << std::string(c.method.begin(), c.method.end());
        EXPECT_EQ(recorder_.calls[0].method, c.method);
        EXPECT_EQ(recorder_.calls[0].args, c.args) << std::string(c.method.begin(), c.method.end());
    }
}

TEST_F(DispatchHostApiTest, OutputsWrittenByTheHostReachTheCaller) {
    // args holds the arguments in call order. For GetDateComponents, args[0] is the date text and
    // args[1] to args[6] are the six outputs, so v[0] becomes 2001 and v[5] becomes 2006.
    recorder_.respond = [](const std::wstring& method, std::vector<VARIANT*>& args, VARIANT* result, EXCEPINFO*) {
        if (method == L"GetDateComponents") {
            for (int i = 1; i <= 6; ++i) {
                *V_I4REF(args[i]) = 2000 + i;
            }
        }
        if (method == L"SeparateURLComponents") {
            // The by-reference slot owns the BSTR the adapter put there, so that string is freed
            // before a new one replaces it.
            SysFreeString(*V_BSTRREF(args[1]));
            *V_BSTRREF(args[1]) = SysAllocString(L"example.org");
            *V_I4REF(args[2]) = 8080;
            // The method's own result, a VT_I2 zero, which SeparateURLComponents hands back as 0.
            V_VT(result) = VT_I2;
            V_I2(result) = 0;
        }
        return S_OK;
    };
    std::wstring date = L"d";
    std::int32_t v[6] = {};
    api_->GetDateComponents(date, v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_EQ(v[0], 2001);
    EXPECT_EQ(v[5], 2006);

    std::wstring url = L"http://example.org:8080/x", host, user, pass, dir, file;
    std::int32_t port = 0;
    EXPECT_EQ(api_->SeparateURLComponents(url, host, port, user, pass, dir, file), 0);
    EXPECT_EQ(host, L"example.org");
    EXPECT_EQ(port, 8080);
}

// Three failure paths are covered: DISP_E_EXCEPTION with a description, DISP_E_EXCEPTION with only
// an scode, and any other failing HRESULT, which every other method here (ExitApp among them)
// gets. Each must surface as a HostError.
TEST_F(DispatchHostApiTest, HostErrorsCarryTheirDescription) {
    recorder_.respond = [](const std::wstring& method, std::vector<VARIANT*>&, VARIANT*, EXCEPINFO* info) {
        if (method == L"ClearQueue") {
            info->bstrDescription = SysAllocString(L"Not connected to a server");
            info->scode = E_FAIL;
            return DISP_E_EXCEPTION;
        }
        if (method == L"TransferQueue") {  // no description: the system's text for the code
            info->scode = E_OUTOFMEMORY;
            return DISP_E_EXCEPTION;
        }
        return static_cast<HRESULT>(RPC_E_DISCONNECTED);
    };
    // Returns the thrown error's description, or "<no error>" when f returned normally, so a call
    // that does not throw fails the comparison.
    auto description = [&](const std::function<void()>& f) {
        try {
            f();
        } catch (const HostError& e) {
            return e.Description();
        }
        return std::wstring(L"<no error>");
    };
    EXPECT_EQ(description([&] { api_->ClearQueue(); }), L"Not connected to a server");
    // For the scode-only case, the test checks only that some text arrives, not which text.
    EXPECT_NE(description([&] { api_->TransferQueue(); }), L"<no error>");
    EXPECT_FALSE(description([&] { api_->TransferQueue(); }).empty());
    EXPECT_NE(description([&] { api_->ExitApp(); }), L"<no error>");
}

// In each case the recorder builds its result as a BSTR and converts it in place to vt, so the
// adapter sees that type. A VT_BSTR "12" still counts as 12, and "abc" cannot be a number. A VT_I8
// of 5000000000 is refused as a count. VT_EMPTY, where the result is left untouched, counts as 0,
// and a VT_R8 3 counts as 3.
TEST_F(DispatchHostApiTest, ResultsConvertAsAutomationDoesOrFail) {
    struct Case {
        VARTYPE vt;
        std::wstring text;  // result as text, converted to vt by the recorder
        bool ok;
        std::int64_t expected;
    } cases[] = {{VT_I4, L"12", true, 12},    {VT_BSTR, L"12", true, 12},       {VT_EMPTY, L"", true, 0},
                 {VT_BSTR, L"abc", false, 0}, {VT_I8, L"5000000000", false, 0}, {VT_R8, L"3", true, 3}};
    for (const auto& c : cases) {
        // c is captured by reference, which holds because the call that uses respond comes within
        // the same iteration.
        recorder_.respond = [&](const std::wstring&, std::vector<VARIANT*>&, VARIANT* result, EXCEPINFO*) {
            if (c.vt != VT_EMPTY) {
                V_VT(result) = VT_BSTR;
                V_BSTR(result) = SysAllocString(c.text.c_str());
                // The return value is ignored because every text in the table converts to its vt.
                VariantChangeType(result, result, 0, c.vt);
            }
            return S_OK;
        };
        if (c.ok) {
            EXPECT_EQ(api_->GetQueueItemCount(), c.expected) << std::string(c.text.begin(), c.text.end());
        } else {
            EXPECT_THROW(api_->GetQueueItemCount(), HostError) << std::string(c.text.begin(), c.text.end());
        }
    }
    // A size above 2 GiB is a number the walk can use, not an error.
    recorder_.respond = [](const std::wstring&, std::vector<VARIANT*>&, VARIANT* result, EXCEPINFO*) {
        // The same 5000000000 that is refused as a count above is accepted here, where the adapter
        // returns a 64-bit item value.
        V_VT(result) = VT_I8;
        V_I8(result) = 5000000000LL;
        return S_OK;
    };
    std::int32_t side = 0, index = 0;
    EXPECT_EQ(api_->GetDirItemNumber(side, index, common::DirItemSize), 5000000000LL);
}

// There are three rounds of two methods, yet each name is looked up once, so the adapter keeps the
// DISPID it got for each name. ChDirUp reaches ChDir.
TEST_F(DispatchHostApiTest, NamesAreLookedUpOncePerObject) {
    std::int32_t side = 0;
    for (int i = 0; i < 3; ++i) {
        api_->GetDirItemCount(side);
        api_->ChDirUp(side);
    }
    EXPECT_EQ(recorder_.lookups[L"GetDirItemCount"], 1);
    EXPECT_EQ(recorder_.lookups[L"ChDir"], 1);
}

// Creation must throw a HostError whose description is the platform's own English text for an
// unresolvable class string. An object that does get created fails the test through FAIL().
TEST(DispatchHostApiCreation, AnUnregisteredProgIdFailsWithThePlatformsDescription) {
    ComInitScope com;
    try {
        common::win::CreateDispatchHostApi(L"No.Such.Automation.Object");
        FAIL() << "created";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Description(), L"Invalid class string");
    }
}

}  // namespace
