// What every host test needs: the host registered in the test's Wine prefix with COM initialised on the
// test thread; see HostTestSupport.h.
#include "HostTestSupport.h"

#include <memory>
#include <system_error>

#include "Files.h"
#include "HostProgram.h"
#include "Processes.h"
#include "TestName.h"

namespace hosttest {

namespace fs = std::filesystem;

namespace {

class HostEnvironment : public testsupport::RegisteredHost {
public:
    void SetUp() override {
        com_ = std::make_unique<common::win::ComInitScope>(COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(com_->ok());
        RegisteredHost::SetUp();
    }
    void TearDown() override { com_.reset(); }

private:
    std::unique_ptr<common::win::ComInitScope> com_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

}  // namespace

void HostFolderTest::SetUp() {
    ASSERT_TRUE(testsupport::WaitForNoHost()) << "a host from an earlier test is still running";
    server_ = testsupport::ReadFtpServerInfo();
    unique_ = testsupport::TestUniqueName(prefix_);
    remoteDir_ = server_.root / unique_;
    fs::create_directories(remoteDir_);
    localDir_ = testsupport::TempFolder() / unique_;
    testsupport::RemoveTree(localDir_.wstring());  // a run before this one with the same process id may have failed
    fs::create_directories(localDir_);
}

void HostFolderTest::TearDown() {
    std::error_code ignored;
    fs::remove_all(remoteDir_, ignored);
    testsupport::RemoveTree(localDir_.wstring());
}

std::int32_t HostFolderTest::Connect(common::HostApi& api, std::wstring password) {
    std::wstring host = L"127.0.0.1";
    std::wstring user = server_.user;
    std::int32_t port = server_.port;
    return api.ConnectEx(host, port, user, password);
}

std::wstring HostFolderTest::RemotePathOf(const std::wstring& sub) const {
    return L"/" + unique_ + (sub.empty() ? L"" : L"/" + sub);
}

VARIANT I4(LONG v) {
    VARIANT x;
    V_VT(&x) = VT_I4;
    V_I4(&x) = v;
    return x;
}

VARIANT Ref(VARTYPE type, void* where) {
    VARIANT x;
    V_VT(&x) = static_cast<VARTYPE>(type | VT_BYREF);
    V_BYREF(&x) = where;
    return x;
}

DateComponentsInEachType::~DateComponentsInEachType() {
    SysFreeString(date);
    SysFreeString(minute);
    VariantClear(&month);
}

std::vector<VARIANT> DateComponentsInEachType::Args(BSTR* text) {
    return {Ref(VT_BSTR, text ? text : &date),
            Ref(VT_I2, &year),
            Ref(VT_VARIANT, &month),
            Ref(VT_I4, &day),
            Ref(VT_R8, &hour),
            Ref(VT_BSTR, &minute),
            Ref(VT_I8, &second)};
}

void DateComponentsInEachType::ExpectWritten(SHORT y, LONG mo, LONG d, double h, const wchar_t* mi, LONGLONG s) const {
    EXPECT_EQ(year, y);
    EXPECT_EQ(V_VT(&month), VT_I4);
    EXPECT_EQ(V_I4(&month), mo);
    EXPECT_EQ(day, d);
    EXPECT_EQ(hour, h);
    EXPECT_EQ(std::wstring(minute), mi);
    EXPECT_EQ(second, s);
}

void CreateHostDispatch(common::win::ComPtr<IDispatch>& dispatch) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"FTP.API", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, dispatch.put_void()), S_OK);
}

void Call(IDispatch* dispatch, const wchar_t* name, std::vector<VARIANT> args, Outcome& out) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    out.hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(out.hr)) {
        return;
    }
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    EXCEPINFO info{};
    out.hr = dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &out.result, &info,
                              &out.argError);
    common::win::UniqueBstr description, source, help;
    description.reset(info.bstrDescription);
    source.reset(info.bstrSource);
    help.reset(info.bstrHelpFile);
    out.description = description.str();
    out.source = source.str();
}

}  // namespace hosttest
