// FtpApiHost.exe as the programs meet it: registered for the user, created by name through the IDispatch
// adapter, moving real files between a local folder and the loopback FTP server. Every test starts with
// no host running, works in remote and local folders of its own and removes them again.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ComHelpers.h"
#include "DispatchHostApi.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostProgram.h"
#include "HostTestSupport.h"
#include "Processes.h"
#include "Text.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;
using common::HostApi;
using common::HostError;
using testsupport::HostProcesses;
using testsupport::ReadBytes;
using testsupport::RunHost;
using testsupport::WaitForNoHost;
using testsupport::WinePath;

using hosttest::kLocal;
using hosttest::kRemote;

FILETIME ToFileTime(int y, int mo, int d, int h, int mi, int s) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    FILETIME ft{};
    SystemTimeToFileTime(&st, &ft);
    return ft;
}

void WriteFileWithTime(const fs::path& path, const std::string& bytes, const FILETIME& written) {
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }
    ASSERT_TRUE(testsupport::SetWriteTime(path, written));
}

// Seconds since 1601 of a file's modification time.
std::int64_t ModifiedSeconds(const fs::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return -1;
    }
    ULARGE_INTEGER t;
    t.LowPart = data.ftLastWriteTime.dwLowDateTime;
    t.HighPart = data.ftLastWriteTime.dwHighDateTime;
    return static_cast<std::int64_t>(t.QuadPart / 10000000);
}

std::int64_t Seconds(const FILETIME& ft) {
    ULARGE_INTEGER t;
    t.LowPart = ft.dwLowDateTime;
    t.HighPart = ft.dwHighDateTime;
    return static_cast<std::int64_t>(t.QuadPart / 10000000);
}

struct Entry {
    std::int64_t type;
    std::wstring name;
    std::int64_t size;
    std::wstring date;
};

std::vector<Entry> List(HostApi& api, std::int32_t side) {
    std::vector<Entry> entries;
    const std::int32_t count = api.GetDirItemCount(side);
    for (std::int32_t i = 0; i < count; ++i) {
        Entry e;
        e.type = api.GetDirItemNumber(side, i, common::DirItemType);
        e.name = api.GetDirItemText(side, i, common::DirItemName);
        e.size = api.GetDirItemNumber(side, i, common::DirItemSize);
        e.date = api.GetDirItemText(side, i, common::DirItemDate);
        entries.push_back(e);
    }
    return entries;
}

const Entry* Find(const std::vector<Entry>& entries, const std::wstring& name) {
    for (const Entry& e : entries) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

class HostServerTest : public hosttest::HostFolderTest {
protected:
    HostServerTest() : HostFolderTest(L"host-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HostFolderTest::SetUp());
        trace_ = localDir_.parent_path() / (unique_ + L".trace");
        fs::remove(trace_);
        SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", trace_.c_str());
        api_ = common::win::CreateDispatchHostApi();
    }

    void TearDown() override {
        api_.reset();
        EXPECT_TRUE(WaitForNoHost()) << "the host did not end after its last client released it";
        std::error_code ignored;
        fs::remove(trace_, ignored);
        HostFolderTest::TearDown();
    }

    using HostFolderTest::Connect;
    std::int32_t Connect(std::wstring password) { return Connect(*api_, std::move(password)); }
    void Enter(std::int32_t side, std::wstring path) { api_->ChDir(static_cast<std::int16_t>(side), path); }
    std::wstring Current(std::int32_t side) { return api_->GetCurrentDir(side); }
    std::string TraceText() { return ReadBytes(trace_); }

    fs::path trace_;
    std::unique_ptr<HostApi> api_;
};

TEST_F(HostServerTest, ConnectsWithTheRightPasswordOnlyAndSaysWhenNotConnected) {
    try {
        Current(kRemote);
        FAIL() << "a remote call before connecting must raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Description(), L"Not connected to a server");
    }
    EXPECT_NE(Connect(L"wrong" + server_.password), 0);
    EXPECT_THROW(Current(kRemote), HostError);
    EXPECT_EQ(Connect(server_.password), 0);
    EXPECT_EQ(Current(kRemote), L"/");

    const std::string trace = TraceText();
    EXPECT_EQ(trace.find(common::ToUtf8(server_.password)), std::string::npos) << "password in the trace";
    EXPECT_NE(trace.find("ConnectEx BSTR|BYREF=\"127.0.0.1\" I4|BYREF=" + std::to_string(server_.port) +
                         " BSTR|BYREF=\"" + common::ToUtf8(server_.user) + "\" BSTR|BYREF=\"***\" -> I4 0"),
              std::string::npos)
        << trace;
}

TEST_F(HostServerTest, ListsBothSidesWithTypesSizesAndUtcDates) {
    const FILETIME stamp = ToFileTime(2021, 3, 4, 5, 6, 7);
    const std::int64_t big = 3LL * 1024 * 1024 * 1024;  // sparse: above 32 bits without writing 3 GiB
    for (const fs::path& dir : {localDir_, remoteDir_}) {
        WriteFileWithTime(dir / L"a.txt", "hello", stamp);
        fs::create_directory(dir / L"sub");
        std::ofstream(dir / L"big.bin").close();
        fs::resize_file(dir / L"big.bin", static_cast<std::uintmax_t>(big));
    }
    ASSERT_EQ(Connect(server_.password), 0);
    Enter(kLocal, localDir_.wstring());
    Enter(kRemote, RemotePathOf());

    for (std::int32_t side : {kLocal, kRemote}) {
        SCOPED_TRACE(side);
        const std::vector<Entry> entries = List(*api_, side);
        EXPECT_EQ(entries.size(), 4u);
        EXPECT_EQ(Find(entries, L"."), nullptr);
        const Entry* up = Find(entries, L"..");
        ASSERT_NE(up, nullptr);
        EXPECT_EQ(up->type, 1);
        const Entry* file = Find(entries, L"a.txt");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->type, 0);
        EXPECT_EQ(file->size, 5);
        EXPECT_EQ(file->date, L"2021-03-04 05:06:07");
        const Entry* sub = Find(entries, L"sub");
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->type, 1);
        const Entry* large = Find(entries, L"big.bin");
        ASSERT_NE(large, nullptr);
        EXPECT_EQ(large->size, big);

        std::wstring date = file->date;
        std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        api_->GetDateComponents(date, y, mo, d, h, mi, s);
        EXPECT_EQ((std::vector<std::int32_t>{y, mo, d, h, mi, s}), (std::vector<std::int32_t>{2021, 3, 4, 5, 6, 7}));
    }
    // The trace shows each argument's form and the result's type: the 3 GiB size went out as 64 bits.
    const std::string trace = TraceText();
    EXPECT_TRUE(
        std::regex_search(trace, std::regex(R"(\nGetDirItem I4\|BYREF=1 I4\|BYREF=\d+ I2=1 -> BSTR "a\.txt"\n)")))
        << trace;
    EXPECT_TRUE(
        std::regex_search(trace, std::regex(R"(\nGetDirItem I4\|BYREF=0 I4\|BYREF=\d+ I2=3 -> I8 3221225472\n)")))
        << trace;
    EXPECT_TRUE(std::regex_search(trace, std::regex(R"(\nGetDirItem I4\|BYREF=1 I4\|BYREF=\d+ I2=3 -> I4 5\n)")));
    // A root has no parent entry.
    Enter(kRemote, L"/");
    EXPECT_EQ(Find(List(*api_, kRemote), L".."), nullptr);
    Enter(kLocal, L"Z:");
    EXPECT_EQ(Current(kLocal), L"Z:\\");
    EXPECT_EQ(Find(List(*api_, kLocal), L".."), nullptr);
    try {
        std::int32_t side = kRemote;
        std::int32_t index = api_->GetDirItemCount(side);
        api_->GetDirItemText(side, index, common::DirItemName);
        FAIL() << "an index past the end must raise";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Description(), L"Index out of range");
    }
}

TEST_F(HostServerTest, DateTextThatDoesNotParseLeavesTheOutputsAlone) {
    for (std::wstring text : {L"", L"yesterday", L"2021-13-01 00:00:00", L"2021-02-30 10:00:00"}) {
        std::int32_t y = 1, mo = 2, d = 3, h = 4, mi = 5, s = 6;
        api_->GetDateComponents(text, y, mo, d, h, mi, s);
        EXPECT_EQ((std::vector<std::int32_t>{y, mo, d, h, mi, s}), (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}))
            << common::ToUtf8(text);
    }
}

TEST_F(HostServerTest, ChDirToAMissingDirectoryKeepsTheCurrentOne) {
    fs::create_directory(localDir_ / L"inner");
    fs::create_directory(remoteDir_ / L"inner");
    ASSERT_EQ(Connect(server_.password), 0);
    struct Case {
        std::int32_t side;
        std::wstring start;
    };
    for (const Case& c : {Case{kLocal, localDir_.wstring()}, Case{kRemote, RemotePathOf()}}) {
        SCOPED_TRACE(c.side);
        Enter(c.side, c.start);
        const std::wstring before = Current(c.side);
        Enter(c.side, L"no-such-directory");
        EXPECT_EQ(Current(c.side), before);
        Enter(c.side, L"inner");
        const std::wstring inner = Current(c.side);
        EXPECT_NE(inner, before);
        EXPECT_EQ(inner.substr(inner.size() - 5), L"inner");
        std::int32_t side = c.side;
        api_->ChDirUp(side);
        EXPECT_EQ(Current(c.side), before);
    }
}

TEST_F(HostServerTest, MakeDirCreatesADirectoryThatCanBeEntered) {
    ASSERT_EQ(Connect(server_.password), 0);
    Enter(kLocal, localDir_.wstring());
    Enter(kRemote, RemotePathOf());
    for (std::int32_t side : {kLocal, kRemote}) {
        SCOPED_TRACE(side);
        const std::int32_t before = api_->GetDirItemCount(side);  // fills the listing cache
        // A change the host did not make is not seen: the listing is not read again for each question.
        std::ofstream(((side == kLocal ? localDir_ : remoteDir_) / L"outside.txt")).close();
        EXPECT_EQ(api_->GetDirItemCount(side), before);
        std::wstring name = L"made";
        std::int32_t s = side;
        api_->MakeDir(s, name);
        EXPECT_EQ(api_->GetDirItemCount(side), before + 2) << "MakeDir must drop the cached listing";
        Enter(side, name);
        EXPECT_EQ(Current(side).substr(Current(side).size() - 4), L"made");
    }
    EXPECT_TRUE(fs::is_directory(localDir_ / L"made"));
    EXPECT_TRUE(fs::is_directory(remoteDir_ / L"made"));
}

TEST_F(HostServerTest, QueueMovesFilesBothWaysIntoTheDirectoriesCapturedWhenQueued) {
    const std::wstring kUpName = L"up-\u00fc\u00df-\u4e2d.bin";  // not ASCII: Unicode paths on both sides
    const FILETIME upTime = ToFileTime(2020, 1, 2, 3, 4, 5);
    const FILETIME downTime = ToFileTime(2019, 6, 7, 8, 9, 10);
    fs::create_directories(localDir_ / L"from");
    fs::create_directories(localDir_ / L"to");
    fs::create_directories(remoteDir_ / L"from");
    fs::create_directories(remoteDir_ / L"to");
    std::string upBytes(200000, '\0');
    for (size_t i = 0; i < upBytes.size(); ++i) {
        upBytes[i] = static_cast<char>(i * 7 + 1);
    }
    const std::string downBytes = "remote\r\ncontent\x01\x02";
    WriteFileWithTime(localDir_ / L"from" / kUpName, upBytes, upTime);
    WriteFileWithTime(remoteDir_ / L"from" / L"down.bin", downBytes, downTime);
    WriteFileWithTime(localDir_ / L"to" / L"down.bin", "old and longer content", upTime);

    ASSERT_EQ(Connect(server_.password), 0);
    Enter(kLocal, (localDir_ / L"from").wstring());
    Enter(kRemote, RemotePathOf(L"to"));
    std::int32_t side = kRemote;
    EXPECT_EQ(api_->GetDirItemCount(side), 1);  // "..": caches the empty target listing
    side = kLocal;
    api_->AddToQueue(side, kUpName, 0, 0);
    api_->AddToQueue(side, L"missing.bin", 0, 0);  // fails when run; the queue goes on
    Enter(kLocal, (localDir_ / L"to").wstring());
    Enter(kRemote, RemotePathOf(L"from"));
    side = kRemote;
    api_->AddToQueue(side, L"down.bin", 0, 0);
    EXPECT_EQ(api_->GetQueueItemCount(), 3);
    // Where the client stands when the queue runs does not matter.
    Enter(kLocal, localDir_.wstring());
    Enter(kRemote, RemotePathOf(L"to"));
    // The queue runs to its end; then one error tells of the file that failed.
    try {
        api_->TransferQueue();
        ADD_FAILURE() << "a failed transfer must not pass for success";
    } catch (const HostError& e) {
        EXPECT_EQ(e.Description().rfind(L"1 of 3 transfers failed. First: missing.bin: ", 0), 0u)
            << common::ToUtf8(e.Description());
    }
    EXPECT_EQ(api_->GetQueueItemCount(), 0);

    EXPECT_EQ(ReadBytes(remoteDir_ / L"to" / kUpName), upBytes);
    EXPECT_EQ(ModifiedSeconds(remoteDir_ / L"to" / kUpName), Seconds(upTime));
    EXPECT_EQ(ReadBytes(localDir_ / L"to" / L"down.bin"), downBytes);
    EXPECT_EQ(ModifiedSeconds(localDir_ / L"to" / L"down.bin"), Seconds(downTime));
    EXPECT_FALSE(fs::exists(remoteDir_ / L"from" / kUpName));
    EXPECT_FALSE(fs::exists(localDir_ / L"from" / L"down.bin"));
    // Nothing but the file itself: no temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(localDir_ / L"to"), fs::directory_iterator()), 1);
    // The transfer dropped the cached listing of the directory it wrote to.
    const std::vector<Entry> target = List(*api_, kRemote);
    const Entry* uploaded = Find(target, kUpName);
    ASSERT_NE(uploaded, nullptr);
    EXPECT_EQ(uploaded->size, static_cast<std::int64_t>(upBytes.size()));
    EXPECT_EQ(uploaded->date, L"2020-01-02 03:04:05");
}

TEST_F(HostServerTest, DownloadsAnFtpLinkWithCredentialsIntoTheLocalDirectory) {
    const FILETIME stamp = ToFileTime(2018, 12, 31, 23, 59, 58);
    fs::create_directories(remoteDir_ / L"pub");
    WriteFileWithTime(remoteDir_ / L"pub" / L"linked file.txt", "linked", stamp);
    Enter(kLocal, localDir_.wstring());
    std::wstring url = L"ftp://" + server_.user + L":" + server_.password + L"@127.0.0.1:" +
                       std::to_wstring(server_.port) + RemotePathOf(L"pub") + L"/linked%20file.txt";
    api_->AddUrlToQueue(common::SideUrl, url, 0, 0);
    EXPECT_EQ(api_->GetQueueItemCount(), 1);
    api_->TransferQueue();
    EXPECT_EQ(ReadBytes(localDir_ / L"linked file.txt"), "linked");
    EXPECT_EQ(ModifiedSeconds(localDir_ / L"linked file.txt"), Seconds(stamp));
    const std::string trace = TraceText();
    EXPECT_EQ(trace.find(common::ToUtf8(server_.password)), std::string::npos) << "password in the trace";
    EXPECT_NE(trace.find(":***@127.0.0.1"), std::string::npos) << trace;
}

TEST_F(HostServerTest, RefusesNamesThatCouldLeaveTheDirectories) {
    ASSERT_EQ(Connect(server_.password), 0);
    Enter(kLocal, localDir_.wstring());
    Enter(kRemote, RemotePathOf());
    for (std::int32_t side : {kLocal, kRemote}) {
        for (const wchar_t* name : {L"", L".", L"..", L"../x", L"a\\b", L"c:x", L"/etc"}) {
            try {
                std::int32_t s = side;
                api_->AddToQueue(s, name, 0, 0);
                ADD_FAILURE() << "accepted " << common::ToUtf8(name) << " on side " << side;
            } catch (const HostError& e) {
                EXPECT_EQ(e.Description().rfind(L"Unsafe file name: ", 0), 0u) << common::ToUtf8(e.Description());
            }
        }
    }
    const std::wstring base = L"ftp://127.0.0.1:" + std::to_wstring(server_.port);
    for (const std::wstring& tail : {std::wstring(L"/dir/"), std::wstring(L"/dir/.."), std::wstring(L"/a/%2E%2E"),
                                     std::wstring(L"/a/..%5Cb"), std::wstring(L"/a/x%3Ay")}) {
        std::wstring url = base + tail;
        EXPECT_THROW(api_->AddUrlToQueue(common::SideUrl, url, 0, 0), HostError) << common::ToUtf8(url);
    }
    EXPECT_EQ(api_->GetQueueItemCount(), 0);
}

TEST_F(HostServerTest, SeparatesUrlComponents) {
    struct Case {
        std::wstring url;
        std::int32_t result;
        std::wstring host;
        std::int32_t port;
        std::wstring user, password, directory, filename;
    };
    const Case cases[] = {
        {L"ftp://files.example.org/pub/x.zip", 0, L"files.example.org", 21, L"", L"", L"/pub", L"x.zip"},
        {L"ftp://files.example.org:2121/a/b/c.txt", 0, L"files.example.org", 2121, L"", L"", L"/a/b", L"c.txt"},
        {L"ftp://joe:s3cret@files.example.org/x.zip", 0, L"files.example.org", 21, L"joe", L"s3cret", L"/", L"x.zip"},
        {L"ftp://joe:s3cret@files.example.org:990/d/x.zip", 0, L"files.example.org", 990, L"joe", L"s3cret", L"/d",
         L"x.zip"},
        {L"http://www.example.com/index.html", 0, L"www.example.com", 80, L"", L"", L"/", L"index.html"},
        {L"http://www.example.com:8080/dl/f.bin", 0, L"www.example.com", 8080, L"", L"", L"/dl", L"f.bin"},
        {L"https://www.example.com/f.bin", 0, L"www.example.com", 443, L"", L"", L"/", L"f.bin"},
        {L"HTTP://WWW.EXAMPLE.COM", 0, L"WWW.EXAMPLE.COM", 80, L"", L"", L"/", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(common::ToUtf8(c.url));
        std::wstring url = c.url, host, user, password, directory, filename;
        std::int32_t port = -1;
        EXPECT_EQ(api_->SeparateURLComponents(url, host, port, user, password, directory, filename), c.result);
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(user, c.user);
        EXPECT_EQ(password, c.password);
        EXPECT_EQ(directory, c.directory);
        EXPECT_EQ(filename, c.filename);
    }
    for (const wchar_t* junk : {L"", L"just words", L"www.example.com/x.zip", L"ftp://", L"ftp:///x.zip",
                                L"ftp://host:99999/x", L"ftp://host:port/x", L"://host/x"}) {
        std::wstring url = junk, host, user, password, directory, filename;
        std::int32_t port = -1;
        EXPECT_NE(api_->SeparateURLComponents(url, host, port, user, password, directory, filename), 0)
            << common::ToUtf8(junk);
    }
}

TEST_F(HostServerTest, ListenerIdsAreFreshAndUnknownIdsAreIgnored) {
    const std::int32_t a = api_->RegisterEventListener();
    const std::int32_t b = api_->RegisterEventListener();
    EXPECT_NE(a, b);
    api_->UnregisterEventListener(a);
    api_->UnregisterEventListener(a);
    api_->UnregisterEventListener(-12345);
    EXPECT_NE(api_->RegisterEventListener(), b);
}

TEST_F(HostServerTest, ExitAppEndsTheHostEvenWithItsWindowShown) {
    api_->ShowWindow(1);
    ASSERT_EQ(HostProcesses().size(), 1u);
    api_->ExitApp();
    EXPECT_TRUE(WaitForNoHost());
}

TEST_F(HostServerTest, ShownWindowKeepsTheHostAndItsQueueAfterTheClientReleases) {
    std::wstring url = L"ftp://127.0.0.1:" + std::to_wstring(server_.port) + L"/kept.txt";
    api_->AddUrlToQueue(common::SideUrl, url, 0, 0);
    api_->ShowWindow(2);
    const std::vector<DWORD> before = HostProcesses();
    ASSERT_EQ(before.size(), 1u);
    api_.reset();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    EXPECT_EQ(HostProcesses(), before);
    const HWND window = FindWindowW(L"FtpApiHostWindow", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));

    // A client attaching again finds the same host with the queue it left.
    api_ = common::win::CreateDispatchHostApi();
    EXPECT_EQ(api_->GetQueueItemCount(), 1);
    EXPECT_EQ(HostProcesses(), before);
    api_->ClearQueue();
    api_.reset();

    // Closing the window of a host nobody holds ends it.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForNoHost());
}

// The lines of the host window's list boxes, read as a person reads them: first the queue, then the log.
std::vector<std::vector<std::wstring>> WindowLists() {
    std::vector<std::vector<std::wstring>> lists;
    for (const HWND list : testsupport::ChildListBoxes(FindWindowW(L"FtpApiHostWindow", nullptr))) {
        lists.push_back(testsupport::ListLines(list));
    }
    return lists;
}

bool AnyLineHas(const std::vector<std::wstring>& lines, const std::wstring& part) {
    for (const std::wstring& line : lines) {
        if (line.find(part) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

TEST_F(HostServerTest, WindowShowsQueueAndLogButNoPassword) {
    ASSERT_EQ(Connect(server_.password), 0);
    api_->ShowWindow(1);
    Enter(kRemote, L"no-such-directory");
    Enter(kLocal, localDir_.wstring());
    std::wstring url = L"ftp://" + server_.user + L":" + server_.password + L"@127.0.0.1:" +
                       std::to_wstring(server_.port) + RemotePathOf() + L"/absent.zip";
    api_->AddUrlToQueue(common::SideUrl, url, 0, 0);
    std::vector<std::vector<std::wstring>> lists = WindowLists();
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_NE(lists[0][0].find(L"ftp://" + server_.user + L":***@127.0.0.1"), std::wstring::npos);
    EXPECT_NE(lists[0][0].find((localDir_ / L"absent.zip").wstring()), std::wstring::npos);
    EXPECT_NE(lists[0][0].find(L"queued"), std::wstring::npos);
    EXPECT_TRUE(AnyLineHas(lists[1], L"Connected to 127.0.0.1"));
    EXPECT_TRUE(AnyLineHas(lists[1], L"cannot enter no-such-directory"));

    EXPECT_THROW(api_->TransferQueue(), HostError);  // the file is not there: the failure is logged
    lists = WindowLists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_TRUE(lists[0].empty());
    EXPECT_TRUE(AnyLineHas(lists[1], L"absent.zip: failed"));
    for (const auto& list : lists) {
        EXPECT_FALSE(AnyLineHas(list, server_.password)) << "password shown in the window";
    }
    EXPECT_FALSE(fs::exists(localDir_ / L"absent.zip"));
    EXPECT_EQ(std::distance(fs::directory_iterator(localDir_), fs::directory_iterator()), 0) << "temporary file left";
    api_->ExitApp();
}

TEST_F(HostServerTest, QueueListFollowsEveryAdditionClearAndRunInOrder) {
    ASSERT_EQ(Connect(server_.password), 0);
    api_->ShowWindow(1);
    Enter(kLocal, localDir_.wstring());
    std::int32_t side = kLocal;
    const std::vector<std::wstring> names = {L"b.txt", L"a.txt", L"c.txt"};
    for (const std::wstring& name : names) {
        api_->AddToQueue(side, name, 0, 0);
    }
    std::vector<std::vector<std::wstring>> lists = WindowLists();
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_NE(lists[0][i].find((localDir_ / names[i]).wstring()), std::wstring::npos) << i;
        EXPECT_NE(lists[0][i].find(L"[queued]"), std::wstring::npos) << i;
    }
    api_->ClearQueue();
    EXPECT_TRUE(WindowLists()[0].empty());

    api_->AddToQueue(side, L"d.txt", 0, 0);
    lists = WindowLists();
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_NE(lists[0][0].find(L"d.txt"), std::wstring::npos);
    const size_t logLines = lists[1].size();
    EXPECT_THROW(api_->TransferQueue(), HostError);  // d.txt is not there
    lists = WindowLists();
    EXPECT_TRUE(lists[0].empty());
    // One line for the run, one for its file and one for what failed in all.
    ASSERT_EQ(lists[1].size(), logLines + 3);
    EXPECT_NE(lists[1][logLines].find(L"Transferring 1 queued file(s)"), std::wstring::npos);
    EXPECT_NE(lists[1][logLines + 1].find(L"d.txt: failed"), std::wstring::npos);
    EXPECT_NE(lists[1][logLines + 2].find(L"1 of 1 transfers failed. First: d.txt: "), std::wstring::npos);

    // A run longer than the log shows leaves its last line in view once the window has drawn.
    for (int i = 0; i < 40; ++i) {
        api_->AddToQueue(side, L"absent" + std::to_wstring(i) + L".txt", 0, 0);
    }
    EXPECT_THROW(api_->TransferQueue(), HostError);
    const std::vector<HWND> listBoxes = testsupport::ChildListBoxes(FindWindowW(L"FtpApiHostWindow", nullptr));
    ASSERT_FALSE(listBoxes.empty());
    const HWND log = listBoxes.back();  // the second list box is the log
    auto lastLineShown = [log]() {
        RECT client{};
        GetClientRect(log, &client);
        const LRESULT rows = client.bottom / std::max<LRESULT>(1, SendMessageW(log, LB_GETITEMHEIGHT, 0, 0));
        const LRESULT top = SendMessageW(log, LB_GETTOPINDEX, 0, 0);
        return top > 0 && top + rows >= SendMessageW(log, LB_GETCOUNT, 0, 0);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!lastLineShown() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(lastLineShown());
    api_->ExitApp();
}

TEST_F(HostServerTest, HostWithoutWindowEndsWhenItsLastClientReleases) {
    auto second = common::win::CreateDispatchHostApi();
    EXPECT_EQ(HostProcesses().size(), 1u) << "both clients share one host";
    std::int32_t side = kLocal;
    std::wstring dir = localDir_.wstring();
    second->ChDir(0, dir);
    EXPECT_NE(api_->GetCurrentDir(side), second->GetCurrentDir(side)) << "each client has its own directories";
    api_.reset();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(HostProcesses().size(), 1u) << "a client still holds the host";
    second.reset();
    EXPECT_TRUE(WaitForNoHost());
}

}  // namespace

namespace {

std::wstring ReadRegistryText(HKEY root, const std::wstring& key) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return std::wstring();
    }
    return value;
}

TEST(HostRegistration, RegistersForTheCurrentUserAndUnregistersAgain) {
    ASSERT_TRUE(WaitForNoHost());
    const std::wstring clsid = ReadRegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\FTP.API\\CLSID");
    ASSERT_FALSE(clsid.empty());
    const std::wstring server =
        ReadRegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + clsid + L"\\LocalServer32");
    EXPECT_EQ(server, L"\"" + WinePath(FTPAPIHOST_EXE) + L"\"");
    EXPECT_EQ(ReadRegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\" + clsid + L"\\ProgID"), L"FTP.API");

    ASSERT_EQ(RunHost(L"/UnregServer"), 0u);
    EXPECT_TRUE(ReadRegistryText(HKEY_CURRENT_USER, L"Software\\Classes\\FTP.API\\CLSID").empty());
    EXPECT_THROW(common::win::CreateDispatchHostApi(), HostError);

    ASSERT_EQ(RunHost(L"/RegServer"), 0u);
    auto api = common::win::CreateDispatchHostApi();
    EXPECT_EQ(api->GetQueueItemCount(), 0);
    api.reset();
    EXPECT_TRUE(WaitForNoHost());
}

}  // namespace
