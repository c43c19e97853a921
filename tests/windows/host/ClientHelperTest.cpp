// The host's in-process helper (FtpApiClient.dll) as a client meets it: registered beside the host, loaded
// when the host's object is unmarshaled, answering a listing with one call to the host, forwarding all
// else with the host's own errors, tracing what it answers itself, and standing aside (standard
// marshaling) when it is switched off, missing or not loadable. Calls that reach the host are counted
// through FTPAPIHOST_ROUNDTRIPS.
#include <windows.h>
#include <oleauto.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ClientClass.h"
#include "ComHelpers.h"
#include "ComObject.h"
#include "Files.h"
#include "HostMarshal.h"
#include "HostProgram.h"
#include "HostTestSupport.h"
#include "Processes.h"
#include "TestName.h"
#include "Text.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;
using common::win::ComPtr;
using hosttest::I4;
using hosttest::Outcome;
using hosttest::Ref;

// HKCR key under the helper's class id, where COM looks up its in-process server. The default
// value is the DLL path and ThreadingModel is a named value.
constexpr wchar_t kClientKey[] = L"CLSID\\{6281F446-6362-4E5E-888B-4E0FA46CDBEF}\\InprocServer32";

// Reads the whole file in binary. A file that does not exist yet yields an empty string, because
// nothing is streamed.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// std::getline splits at '\n': a last line without a newline still counts, and a trailing newline
// adds no empty line.
std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Reads a REG_SZ value of the helper's key, the default value when name is null. Any failure, a
// missing key included, yields an empty string. size is in bytes, as RegGetValueW expects.
std::wstring RegisteredClient(const wchar_t* name = nullptr) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, kClientKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return value;
}

fs::path HostExe() {
    return fs::path(testsupport::WinePath(FTPAPIHOST_EXE));
}

// Each test gets its own empty folder, and the round-trip and trace files are pointed into it
// before any host starts. TearDown drops the dispatch, waits for the host to exit, clears both
// variables and removes the folder.
class ClientHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The suite's standard-marshaling run switches the helper off for every host it starts.
        if (const char* helper = std::getenv("FTPAPIHOST_CLIENT_HELPER"); helper && std::string(helper) == "0") {
            GTEST_SKIP() << "the in-process helper is switched off for this run";
        }
        ASSERT_TRUE(testsupport::WaitForNoHost());
        // The name is unique per test, and anything left by an earlier run is removed before dir
        // is created.
        folder_ = testsupport::TempFolder() / testsupport::TestUniqueName(L"helper-");
        fs::remove_all(folder_);
        fs::create_directories(folder_ / L"dir");
        trips_ = folder_ / L"trips.txt";
        trace_ = folder_ / L"trace.txt";
        SetEnvironmentVariableW(L"FTPAPIHOST_ROUNDTRIPS", trips_.c_str());
        SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", trace_.c_str());
    }
    void TearDown() override {
        // Released first so the host can exit before WaitForNoHost checks for it.
        dispatch_.reset();
        EXPECT_TRUE(testsupport::WaitForNoHost());
        SetEnvironmentVariableW(L"FTPAPIHOST_ROUNDTRIPS", nullptr);
        SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", nullptr);
        std::error_code ignored;
        // Uses the error_code overload, so a folder that cannot be removed does not throw from
        // TearDown.
        fs::remove_all(folder_, ignored);
    }

    void Start() { ASSERT_NO_FATAL_FAILURE(hosttest::CreateHostDispatch(dispatch_)); }

    // args in call order; the caller keeps ownership of what they point at.
    void Call(const wchar_t* name, std::vector<VARIANT> args, Outcome& out) {
        hosttest::Call(dispatch_.get(), name, std::move(args), out);
    }
    // Overload that keeps only the HRESULT, dropping the result and error details.
    HRESULT Call(const wchar_t* name, std::vector<VARIANT> args) {
        Outcome out;
        Call(name, std::move(args), out);
        return out.hr;
    }

    // Enters the test's local folder, which holds a.txt (5 bytes, 2021-03-04 05:06:07) and sub.
    void EnterFolder() {
        { std::ofstream(folder_ / L"dir" / L"a.txt", std::ios::binary) << "hello"; }
        fs::create_directory(folder_ / L"dir" / L"sub");
        // Fields are year, month, day of week, day, hour, minute, second and milliseconds, giving
        // 2021-03-04 05:06:07. SystemTimeToFileTime ignores the day of week.
        SYSTEMTIME st{2021, 3, 0, 4, 5, 6, 7, 0};
        FILETIME ft{};
        SystemTimeToFileTime(&st, &ft);
        ASSERT_TRUE(testsupport::SetWriteTime(folder_ / L"dir" / L"a.txt", ft));
        // The test owns the BSTR and frees it after ChDir; the VARIANT only points at it.
        BSTR path = SysAllocString((folder_ / L"dir").c_str());
        VARIANT p;
        V_VT(&p) = VT_BSTR;
        V_BSTR(&p) = path;
        ASSERT_EQ(Call(L"ChDir", {I4(0), p}), S_OK);
        SysFreeString(path);
    }

    // Reads every attribute of every entry of the local side as Twinnel does; returns the names.
    std::vector<std::wstring> ListLocal() {
        Outcome count;
        LONG side = 0;
        Call(L"GetDirItemCount", {Ref(VT_I4, &side)}, count);
        EXPECT_EQ(count.hr, S_OK);
        std::vector<std::wstring> names;
        for (LONG i = 0; i < V_I4(&count.result); ++i) {
            for (SHORT selector : {0, 1, 3, 4}) {
                VARIANT s;
                V_VT(&s) = VT_I2;
                V_I2(&s) = selector;
                Outcome item;
                Call(L"GetDirItem", {Ref(VT_I4, &side), Ref(VT_I4, &i), s}, item);
                EXPECT_EQ(item.hr, S_OK);
                if (selector == 1) {
                    names.push_back(item.Text());
                }
            }
        }
        return names;
    }

    // One line per call that reached the host, so the line count is the number of such calls so
    // far. It is 0 before the file exists.
    std::size_t RoundTrips() { return Lines(trips_).size(); }

    fs::path folder_, trips_, trace_;
    ComPtr<IDispatch> dispatch_;
};

TEST_F(ClientHelperTest, RegServerRegistersTheHelperBesideTheHostAndUnregServerRemovesIt) {
    const std::wstring beside = (HostExe().parent_path() / L"FtpApiClient.dll").wstring();
    // Compared case-insensitively, as Windows paths are. On failure the message shows the
    // registered value.
    EXPECT_EQ(_wcsicmp(RegisteredClient().c_str(), beside.c_str()), 0) << common::ToUtf8(RegisteredClient());
    EXPECT_EQ(RegisteredClient(L"ThreadingModel"), L"Both");
    // RunHost returns the host's exit code. Unregistering empties the default value and
    // registering again restores the path beside the host.
    ASSERT_EQ(testsupport::RunHost(L"/UnregServer"), 0u);
    EXPECT_EQ(RegisteredClient(), L"");
    ASSERT_EQ(testsupport::RunHost(L"/RegServer"), 0u);
    EXPECT_EQ(_wcsicmp(RegisteredClient().c_str(), beside.c_str()), 0);
}

TEST_F(ClientHelperTest, AListingCostsOneCallToTheHostAndEveryAnswerIsTraced) {
    Start();
    EnterFolder();
    // Counted after EnterFolder, so only the listing's calls are measured.
    const std::size_t before = RoundTrips();
    const std::vector<std::wstring> names = ListLocal();
    EXPECT_EQ(names.size(), 3u);  // "..", a.txt, sub
    // The listing makes 1 + 4×3 = 13 calls, and they cost exactly one call to the host.
    EXPECT_EQ(RoundTrips(), before + 1);
    const std::vector<std::string> lines = Lines(trace_);
    // In call order, in the host's own format.
    ASSERT_GE(lines.size(), 2u + 4 * names.size());
    // Index of the count line. It is followed by four lines per entry in selector order 0, 1, 3,
    // 4.
    std::size_t at = lines.size() - 4 * names.size() - 1;
    EXPECT_EQ(lines[at], "GetDirItemCount I4|BYREF=0 -> I4 3");
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string prefix = "GetDirItem I4|BYREF=0 I4|BYREF=" + std::to_string(i) + " I2=";
        // Selector 0's answer is checked only for its "-> I4 " prefix; rfind(..., 0) == 0 tests
        // that the line starts with it.
        EXPECT_EQ(lines[at + 1 + 4 * i].rfind(prefix + "0 -> I4 ", 0), 0u) << lines[at + 1 + 4 * i];
        EXPECT_EQ(lines[at + 2 + 4 * i], prefix + "1 -> BSTR \"" + common::ToUtf8(names[i]) + "\"");
    }
    // Entry order is not assumed. a.txt's index is looked up, and its size (5) and date lines sit
    // at offsets 3 and 4 of its group.
    const auto a = std::find(names.begin(), names.end(), L"a.txt") - names.begin();
    EXPECT_EQ(lines[at + 3 + 4 * a], "GetDirItem I4|BYREF=0 I4|BYREF=" + std::to_string(a) + " I2=3 -> I4 5");
    EXPECT_EQ(lines[at + 4 + 4 * a],
              "GetDirItem I4|BYREF=0 I4|BYREF=" + std::to_string(a) + " I2=4 -> BSTR \"2021-03-04 05:06:07\"");
}

// After a listing, the next item read should cost nothing if the case's call keeps the helper's
// copy, and exactly one host call (a fresh fetch) if it drops it.
TEST_F(ClientHelperTest, CallsThatMayChangeAListingDropTheCopyAndReadsAndQueueingKeepIt) {
    Start();
    EnterFolder();
    struct Case {
        const wchar_t* name;
        std::vector<VARIANT> args;
        bool keeps;
    };
    // The test owns these BSTRs and frees them after the loop; the cases only point at them.
    BSTR made = SysAllocString(L"made");
    VARIANT madeArg;
    V_VT(&madeArg) = VT_BSTR;
    V_BSTR(&madeArg) = made;
    BSTR empty = SysAllocString(L"");
    VARIANT emptyArg;
    V_VT(&emptyArg) = VT_BSTR;
    V_BSTR(&emptyArg) = empty;
    BSTR link = SysAllocString(L"ftp://127.0.0.1/f.bin");
    VARIANT linkArg;
    V_VT(&linkArg) = VT_BSTR;
    V_BSTR(&linkArg) = link;
    const Case cases[] = {
        {L"GetCurrentDir", {I4(0)}, true},       {L"GetQueueItemCount", {}, true},
        {L"AddToQueue", {I4(3), linkArg}, true}, {L"ClearQueue", {}, true},
        {L"MakeDir", {I4(0), madeArg}, false},   {L"ChDir", {I4(0), emptyArg}, false},
        {L"ShowWindow", {I4(0)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(common::ToUtf8(c.name));
        // A fresh listing before each case, so every case starts with a copy in the helper.
        ListLocal();
        // The case's own call may reach the host, so before is taken after it.
        ASSERT_EQ(Call(c.name, c.args), S_OK);
        const std::size_t before = RoundTrips();
        LONG side = 0, index = 1, selector = 1;
        Outcome item;
        // Index and selector go as by-reference I4, unlike ListLocal's by-value I2 selector. This
        // reads entry 1's name.
        Call(L"GetDirItem", {Ref(VT_I4, &side), Ref(VT_I4, &index), Ref(VT_I4, &selector)}, item);
        EXPECT_EQ(item.hr, S_OK);
        EXPECT_EQ(RoundTrips(), before + (c.keeps ? 0 : 1));
    }
    SysFreeString(made);
    SysFreeString(empty);
    SysFreeString(link);
    // After MakeDir the host's fresh listing answers, new directory included.
    const std::vector<std::wstring> names = ListLocal();
    // made was created by the MakeDir case above, so finding it shows the dropped copy was
    // refetched.
    EXPECT_NE(std::find(names.begin(), names.end(), L"made"), names.end());
}

TEST_F(ClientHelperTest, ErrorsAreTheHostsOwn) {
    Start();
    EnterFolder();
    // A listing first, so these errors come while the helper holds a copy; the trace check below
    // shows at least one answered by the helper itself.
    ListLocal();
    struct Case {
        const wchar_t* name;
        std::vector<VARIANT> args;
        HRESULT hr;
        std::wstring description;
        UINT argError;
    };
    VARIANT word;
    V_VT(&word) = VT_BSTR;
    V_BSTR(&word) = SysAllocString(L"local");
    // Index 3 is just past the end of the three entries. Side 1 has no server. ~0u marks cases
    // whose argument index is not checked.
    const Case cases[] = {
        {L"GetDirItem", {I4(0), I4(3), I4(1)}, DISP_E_EXCEPTION, L"Index out of range", ~0u},
        {L"GetDirItem", {I4(0), I4(-1), I4(1)}, DISP_E_EXCEPTION, L"Index out of range", ~0u},
        {L"GetDirItem", {I4(0), I4(0), I4(2)}, DISP_E_EXCEPTION, L"Unknown item selector 2", ~0u},
        {L"GetDirItem", {I4(0), word, I4(1)}, DISP_E_TYPEMISMATCH, L"", 1},
        {L"GetDirItem", {I4(0), I4(0)}, DISP_E_BADPARAMCOUNT, L"", ~0u},
        {L"GetDirItemCount", {I4(7)}, DISP_E_EXCEPTION, L"Unknown side 7", ~0u},
        {L"GetDirItemCount", {word}, DISP_E_TYPEMISMATCH, L"", 0},
        {L"GetDirItemCount", {I4(1)}, DISP_E_EXCEPTION, L"Not connected to a server", ~0u},
        {L"GetDirItemCount", {}, DISP_E_BADPARAMCOUNT, L"", ~0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(common::ToUtf8(c.name) + " " + std::to_string(c.args.size()) + " " +
                     common::ToUtf8(c.description));
        Outcome out;
        Call(c.name, c.args, out);
        EXPECT_EQ(out.hr, c.hr);
        EXPECT_EQ(out.description, c.description);
        // The FTP.API source is checked only for automation exceptions.
        if (c.hr == DISP_E_EXCEPTION) {
            EXPECT_EQ(out.source, L"FTP.API");
        }
        if (c.argError != ~0u) {
            EXPECT_EQ(out.argError, c.argError);
        }
    }
    VariantClear(&word);
    // By-value arguments are traced as TYPE=value, and an error as ERROR with its description. The
    // surrounding newlines make the match cover the whole line.
    EXPECT_NE(ReadText(trace_).find("\nGetDirItem I4=0 I4=3 I4=1 -> ERROR \"Index out of range\"\n"),
              std::string::npos);
}

TEST_F(ClientHelperTest, DateComponentsOfAListedDateAreWrittenInEachCallersOwnType) {
    Start();
    EnterFolder();
    // The listing hands out a.txt's date text, which the helper can then parse without the host.
    ListLocal();
    const std::size_t before = RoundTrips();
    // As the trace below shows, the six outputs are typed I2, VARIANT, I4, R8, BSTR and I8.
    // ExpectWritten checks them as 2021, 3, 4, 5.0, "6" and 7.
    hosttest::DateComponentsInEachType parts;
    Outcome out;
    Call(L"GetDateComponents", parts.Args(), out);
    EXPECT_EQ(out.hr, S_OK);
    EXPECT_EQ(V_VT(&out.result), VT_I4);
    EXPECT_EQ(V_I4(&out.result), 0);
    parts.ExpectWritten(2021, 3, 4, 5.0, L"6", 7);
    EXPECT_EQ(RoundTrips(), before) << "a listed date is parsed in the client";
    // The trace line shows the arguments as they were passed (outputs still at their initial
    // values) and the return value 0.
    EXPECT_NE(ReadText(trace_).find("\nGetDateComponents BSTR|BYREF=\"2021-03-04 05:06:07\" I2|BYREF=0 "
                                    "VARIANT|BYREF=(EMPTY=\"\") I4|BYREF=0 R8|BYREF=0 BSTR|BYREF=\"old\" "
                                    "I8|BYREF=0 -> I4 0\n"),
              std::string::npos)
        << ReadText(trace_);
    // A text the listing did not hand out goes to the host.
    BSTR other = SysAllocString(L"2020-01-02 03:04:05");
    Outcome forwarded;
    // The same outputs, with other as the date text.
    Call(L"GetDateComponents", parts.Args(&other), forwarded);
    EXPECT_EQ(forwarded.hr, S_OK);
    EXPECT_EQ(parts.year, 2020);
    EXPECT_EQ(parts.second, 5);
    // Exactly one host call for the forwarded text.
    EXPECT_EQ(RoundTrips(), before + 1);
    SysFreeString(other);
}

// Stands in for the host's object where the host's IMarshal is asked directly: it knows every name.
// Lives on the test's stack: nobody gives back the reference it starts with.
class NamedObject final : public common::win::ComObject<IDispatch> {
public:
    // References held now, the test's own included.
    ULONG References() {
        // AddRef then Release returns the count as it was, without changing it.
        AddRef();
        return Release();
    }
    IFACEMETHODIMP GetTypeInfoCount(UINT* count) noexcept override {
        *count = 0;
        return S_OK;
    }
    IFACEMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    // Maps every name to ids 1..count in order and refuses none.
    IFACEMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) noexcept override {
        for (UINT i = 0; i < count; ++i) {
            ids[i] = static_cast<DISPID>(i + 1);
        }
        return S_OK;
    }
    IFACEMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override {
        return S_OK;
    }
};

TEST_F(ClientHelperTest, OnlyAClientOnThisMachineIsHandedTheHelper) {
    NamedObject object;
    void* raw = nullptr;
    ASSERT_EQ(host::CreateHelperMarshal(&object, &raw), S_OK);
    // Attach takes over the reference CreateHelperMarshal returned without adding one.
    ComPtr<IMarshal> marshal = ComPtr<IMarshal>::Attach(static_cast<IMarshal*>(raw));
    struct Case {
        DWORD context;
        REFIID iid;
        bool helped;
    };
    // Only MSHCTX_LOCAL gets the helper's class, for IDispatch and IUnknown alike; another machine
    // and the same process do not.
    const Case cases[] = {
        {MSHCTX_LOCAL, IID_IDispatch, true},
        {MSHCTX_LOCAL, IID_IUnknown, true},
        {MSHCTX_DIFFERENTMACHINE, IID_IDispatch, false},
        {MSHCTX_INPROC, IID_IDispatch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.context);
        CLSID clsid{};
        ASSERT_EQ(marshal->GetUnmarshalClass(c.iid, &object, c.context, nullptr, MSHLFLAGS_NORMAL, &clsid), S_OK);
        EXPECT_EQ(clsid == host::kClsidFtpApiClient, c.helped);
    }
    marshal.reset();
    // 1 is the object's starting reference: after reset, the marshaler holds none of its own.
    EXPECT_EQ(object.References(), 1u) << "the marshaler keeps no reference";
}

// A host copied into a folder of its own, registered from there.
class HostCopy {
public:
    // Copies the host into folder, writes dllBytes beside it as FtpApiClient.dll when given, and
    // registers the copy with /RegServer. The destructor registers the real host again through
    // RunHost.
    HostCopy(const fs::path& folder, const char* dllBytes) {
        fs::create_directories(folder);
        fs::copy_file(HostExe(), folder / L"FtpApiHost.exe", fs::copy_options::overwrite_existing);
        // A null dllBytes leaves no DLL beside the copy (the "missing" case).
        if (dllBytes) {
            std::ofstream(folder / L"FtpApiClient.dll", std::ios::binary) << dllBytes;
        }
        EXPECT_EQ(testsupport::RunAndWait(L"\"" + (folder / L"FtpApiHost.exe").wstring() + L"\" /RegServer"), 0u);
    }
    ~HostCopy() { EXPECT_EQ(testsupport::RunHost(L"/RegServer"), 0u); }
    HostCopy(const HostCopy&) = delete;
    HostCopy& operator=(const HostCopy&) = delete;
};

TEST_F(ClientHelperTest, WithoutAUsableHelperTheHostMarshalsTheStandardWay) {
    struct Case {
        const char* what;
        bool switchedOff;
        bool copy;
        const char* dllBytes;
    };
    // switched off: the real host starts with FTPAPIHOST_CLIENT_HELPER=0. missing: a copy with no
    // DLL. not loadable: a copy whose DLL file is plain text.
    const Case cases[] = {
        {"switched off", true, false, nullptr},
        {"missing", false, true, nullptr},
        {"not loadable", false, true, "not a DLL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<HostCopy> copy;
        if (c.copy) {
            copy = std::make_unique<HostCopy>(folder_ / L"copy", c.dllBytes);
        }
        if (c.switchedOff) {
            SetEnvironmentVariableW(L"FTPAPIHOST_CLIENT_HELPER", L"0");
        }
        Start();
        // The switch is set only around Start and is cleared before the next case.
        SetEnvironmentVariableW(L"FTPAPIHOST_CLIENT_HELPER", nullptr);
        EnterFolder();
        const std::size_t before = RoundTrips();
        const std::vector<std::wstring> names = ListLocal();
        EXPECT_EQ(names.size(), 3u);
        // With no helper, each of the 1 + 4×3 = 13 calls is one host call.
        EXPECT_EQ(RoundTrips(), before + 1 + 4 * names.size()) << "every call goes to the host";
        dispatch_.reset();
        // The host must be gone before its copy is re-registered and its folder removed.
        ASSERT_TRUE(testsupport::WaitForNoHost());
        copy.reset();
        std::error_code ignored;
        fs::remove_all(folder_ / L"copy", ignored);
    }
    // HostCopy's destructor put the real host's registration back after each copy case.
    EXPECT_FALSE(RegisteredClient().empty()) << "the real host registered its helper again";
}

}  // namespace
