// The host's transfers and directories against servers that break, stall, lie or never finish, and
// against local folders that refuse the data: a final name holds the old file or the whole new one, no
// temporary file stays behind, no call waits without end, no failure passes for success, no name leads
// out of its directory and no password reaches the log. The misbehaving server is
// scripts/scripted-ftp-server.py (its user name picks the misbehaviour); the plain one is the tests'
// pyftpdlib server.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DispatchHostApi.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostTestSupport.h"
#include "Processes.h"
#include "Text.h"
#include "Unique.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;
using common::HostApi;
using common::HostError;
using testsupport::ReadBytes;
using testsupport::WaitForNoHost;
using testsupport::WinePath;
using testsupport::WriteBytes;

using hosttest::kLocal;
using hosttest::kRemote;

std::vector<std::string> ReadLines(const char* variable) {
    std::vector<std::string> lines;
    const char* file = std::getenv(variable);
    if (!file) {
        return lines;
    }
    std::ifstream in(fs::path(WinePath(file)));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    }
    return bytes;
}

std::vector<std::wstring> FilesIn(const fs::path& dir) {
    std::vector<std::wstring> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().wstring());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The host window's log, as a person reads it (the second list box).
std::vector<std::wstring> HostLog() {
    const std::vector<HWND> lists = testsupport::ChildListBoxes(FindWindowW(L"FtpApiHostWindow", nullptr));
    return lists.size() >= 2 ? testsupport::ListLines(lists[1]) : std::vector<std::wstring>{};
}

size_t LinesWith(const std::vector<std::wstring>& lines, const std::wstring& part) {
    return static_cast<size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::wstring& line) { return line.find(part) != std::wstring::npos; }));
}

// The host may draw its log a little after the call that wrote it: the count once it reached expected,
// else what is there after a while.
size_t LogLinesWith(const std::wstring& part, size_t expected) {
    size_t found = 0;
    for (int i = 0; i < 100; ++i) {
        found = LinesWith(HostLog(), part);
        if (found >= expected) {
            break;
        }
        Sleep(100);
    }
    return found;
}

// The description of the automation error a call raised, or "<no error>".
template <typename Call>
std::wstring ErrorOf(Call&& call) {
    try {
        call();
    } catch (const HostError& e) {
        return e.Description();
    }
    return L"<no error>";
}

// A test name for a case: the letters and digits of its server mode.
std::string CaseName(const wchar_t* mode) {
    std::string name;
    for (const wchar_t* c = mode; *c; ++c) {
        if (std::iswalnum(*c) && *c < 0x80) {
            name.push_back(static_cast<char>(*c));
        }
    }
    return name;
}

bool StartsWith(const std::wstring& text, const std::wstring& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// True when text holds one of the '|'-separated parts.
bool HoldsOneOf(const std::wstring& text, const std::wstring& parts) {
    for (size_t start = 0; start <= parts.size();) {
        const size_t end = std::min(parts.find(L'|', start), parts.size());
        if (text.find(parts.substr(start, end - start)) != std::wstring::npos) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// server_ and remoteDir_ are the plain server's.
class HostTransferSafetyTest : public hosttest::HostFolderTest {
protected:
    HostTransferSafetyTest() : HostFolderTest(L"safety-") {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(HostFolderTest::SetUp());
        const std::vector<std::string> scripted = ReadLines("QV_SCRIPTED_FTP_INFO");
        ASSERT_GE(scripted.size(), 2u);
        scriptedPort_ = std::stoi(scripted[0]);
        scriptedRoot_ = fs::path(WinePath(scripted[1]));
        disks_ = ReadLines("QV_SCRIPTED_FTP_DISKS");
        scriptedDir_ = scriptedRoot_ / unique_;
        fs::create_directories(scriptedDir_);
        SetEnvironmentVariableW(L"FTPAPIHOST_TIMEOUT", nullptr);
    }

    void TearDown() override {
        if (api_) {
            try {
                api_->ExitApp();  // also a host whose window was shown
            } catch (const HostError&) {
            }
            api_.reset();
        }
        EXPECT_TRUE(WaitForNoHost()) << "the host did not end";
        SetEnvironmentVariableW(L"FTPAPIHOST_TIMEOUT", nullptr);
        std::error_code ignored;
        fs::remove_all(scriptedDir_, ignored);
        HostFolderTest::TearDown();
    }

    // Starts the host; seconds > 0 sets its network limits, so that a stall is seen in seconds.
    HostApi& Host(int seconds = 0) {
        if (seconds > 0) {
            SetEnvironmentVariableW(L"FTPAPIHOST_TIMEOUT", std::to_wstring(seconds).c_str());
        }
        api_ = common::win::CreateDispatchHostApi();
        api_->ShowWindow(1);
        return *api_;
    }
    void ConnectPlain() {
        ASSERT_EQ(Connect(*api_, server_.password), 0);
        Enter(kRemote, RemotePathOf());
    }
    // The scripted server's behaviour for this login is its user name.
    std::int32_t ConnectScripted(const std::wstring& mode, std::wstring password = L"pw") {
        std::wstring host = L"127.0.0.1", user = mode;
        std::int32_t port = scriptedPort_;
        return api_->ConnectEx(host, port, user, password);
    }
    void Enter(std::int32_t side, std::wstring path) { api_->ChDir(static_cast<std::int16_t>(side), path); }
    std::wstring Current(std::int32_t side) { return api_->GetCurrentDir(side); }
    void Queue(std::int32_t side, const std::wstring& name) { api_->AddToQueue(side, name, 0, 0); }
    std::wstring RunQueue() {
        return ErrorOf([&] { api_->TransferQueue(); });
    }

    std::int32_t scriptedPort_ = 0;
    fs::path scriptedRoot_, scriptedDir_;
    std::vector<std::string> disks_;
    std::unique_ptr<HostApi> api_;
};

TEST_F(HostTransferSafetyTest, AnUploadReplacesTheOldCopyInOneStepAndKeepsItsTime) {
    WriteBytes(remoteDir_ / L"page.html", "old copy");
    const std::string fresh = Pattern(300000);
    WriteBytes(localDir_ / L"page.html", fresh);
    SYSTEMTIME st{2020, 1, 0, 2, 3, 4, 5, 0};
    FILETIME stamp{};
    SystemTimeToFileTime(&st, &stamp);
    ASSERT_TRUE(testsupport::SetWriteTime(localDir_ / L"page.html", stamp));

    Host();
    ConnectPlain();
    Enter(kLocal, localDir_.wstring());
    Queue(kLocal, L"page.html");
    EXPECT_EQ(RunQueue(), L"<no error>");
    EXPECT_EQ(ReadBytes(remoteDir_ / L"page.html"), fresh);
    EXPECT_EQ(FilesIn(remoteDir_), std::vector<std::wstring>{L"page.html"}) << "a temporary name was left behind";
    std::int32_t side = kRemote, index = 0;
    ASSERT_EQ(api_->GetDirItemCount(side), 2);  // ".." and the file
    index = 1;
    EXPECT_EQ(api_->GetDirItemText(side, index, common::DirItemDate), L"2020-01-02 03:04:05") << "MFMT on the name";
}

// A server that died is seen in the data or in the control connection, whichever fails first.
constexpr const wchar_t* kServerGone = L"The transfer broke off|Connection to the server was lost";

struct BrokenUpload {
    const wchar_t* mode;
    int seconds;  // network limits of the host, 0 for its own
    const wchar_t* reason;
};

class UploadThatBreaks : public HostTransferSafetyTest, public ::testing::WithParamInterface<BrokenUpload> {};

TEST_P(UploadThatBreaks, LeavesTheOldCopyWholeAndRaisesAfterTheQueue) {
    // A 6 MB upload over an older copy; the server dies (or stops reading) part way.
    WriteBytes(scriptedDir_ / L"big.bin", "old copy");
    WriteBytes(localDir_ / L"big.bin", Pattern(6 * 1024 * 1024));
    WriteBytes(localDir_ / L"small.txt", "small");
    Host(GetParam().seconds);
    ASSERT_EQ(ConnectScripted(GetParam().mode), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    Queue(kLocal, L"big.bin");
    const std::wstring error = RunQueue();
    EXPECT_TRUE(StartsWith(error, L"1 of 1 transfers failed. First: big.bin: ")) << common::ToUtf8(error);
    EXPECT_TRUE(HoldsOneOf(error, GetParam().reason)) << common::ToUtf8(error);
    EXPECT_EQ(ReadBytes(scriptedDir_ / L"big.bin"), "old copy") << "the final name must keep the old copy";
    EXPECT_EQ(LogLinesWith(L"big.bin: failed: ", 1), 1u);
}

INSTANTIATE_TEST_SUITE_P(HostTransferSafetyTest,
                         UploadThatBreaks,
                         // Whether a stalled upload is seen while sending or while waiting for the final reply depends
                         // on how much the socket buffers take: either way it fails.
                         ::testing::Values(BrokenUpload{L"die-stor=4194304", 0, kServerGone},
                                           BrokenUpload{L"stall-stor", 2, L""},
                                           BrokenUpload{L"short-stor", 0,
                                                        L"The server kept 3145728 of the 6291456 bytes sent"}),
                         [](const auto& info) { return CaseName(info.param.mode); });

// A server that dies at one step of a transfer, whichever: the final name holds the old copy or the whole
// new one, the failure is reported, and the host stays usable.
struct DeathAt {
    const wchar_t* verb;
    bool upload;
};

class ServerThatDies : public HostTransferSafetyTest, public ::testing::WithParamInterface<DeathAt> {};

TEST_P(ServerThatDies, LeavesTheOldCopyOrTheWholeNewOneAndSaysSo) {
    const std::string fresh = Pattern(200000);
    const fs::path target = (GetParam().upload ? scriptedDir_ : localDir_) / L"f.bin";
    WriteBytes(target, "old copy");
    WriteBytes((GetParam().upload ? localDir_ : scriptedDir_) / L"f.bin", fresh);
    Host();
    ASSERT_EQ(ConnectScripted(std::wstring(L"die-at=") + GetParam().verb), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    Queue(GetParam().upload ? kLocal : kRemote, L"f.bin");
    const std::wstring error = RunQueue();
    EXPECT_TRUE(StartsWith(error, L"1 of 1 transfers failed. First: f.bin: ")) << common::ToUtf8(error);
    const std::string now = ReadBytes(target);
    EXPECT_TRUE(now == "old copy" || now == fresh) << now.size() << " bytes at the final name";
    if (!GetParam().upload) {
        EXPECT_EQ(FilesIn(localDir_), std::vector<std::wstring>{L"f.bin"}) << "a temporary file was left behind";
    }
    EXPECT_EQ(Current(kLocal), localDir_.wstring()) << "the host must still answer";
}

INSTANTIATE_TEST_SUITE_P(HostTransferSafetyTest,
                         ServerThatDies,
                         ::testing::Values(DeathAt{L"EPSV", true},
                                           DeathAt{L"STOR", true},
                                           DeathAt{L"RNFR", true},
                                           DeathAt{L"RNTO", true},
                                           DeathAt{L"MFMT", true},
                                           DeathAt{L"EPSV", false},
                                           DeathAt{L"RETR", false},
                                           DeathAt{L"MDTM", false}),
                         [](const auto& info) {
                             return (info.param.upload ? "Upload" : "Download") + CaseName(info.param.verb);
                         });

TEST_F(HostTransferSafetyTest, AServerThatDiesWhileListingEnteringOrMakingLeavesTheHostUsable) {
    Host();
    Enter(kLocal, localDir_.wstring());
    std::int32_t side = kRemote;
    std::wstring name = L"walk";
    ASSERT_EQ(ConnectScripted(L"die-at=MLSD"), 0);
    EXPECT_EQ(ErrorOf([&] { api_->GetDirItemCount(side); }), L"Connection to the server was lost");
    ASSERT_EQ(ConnectScripted(L"die-at=CWD"), 0);
    ErrorOf([&] { Enter(kRemote, name); });  // an error, or "cannot enter" in the log: either way it returns
    ASSERT_EQ(ConnectScripted(L"die-at=MKD"), 0);
    ErrorOf([&] { api_->MakeDir(side, name); });
    EXPECT_EQ(Current(kLocal), localDir_.wstring()) << "the host must still answer";
}

// Servers that rename in their own ways: only onto a free name, not at all, or (after the old copy went)
// not even then. The final name never holds a part of the new copy, and what happened is logged.
struct RenameCase {
    const wchar_t* mode;
    const wchar_t* error;  // start of TransferQueue's error, empty for none
    const wchar_t* log;
    bool replaced;  // the final name holds the new copy (else nothing: the new copy stays under the temporary name)
};

class ServerThatRenamesItsOwnWay : public HostTransferSafetyTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(ServerThatRenamesItsOwnWay, NeverLeavesAPartOfTheNewCopyAtTheFinalName) {
    WriteBytes(scriptedDir_ / L"a.txt", "old copy");
    WriteBytes(localDir_ / L"a.txt", "the whole new copy");
    Host();
    ASSERT_EQ(ConnectScripted(GetParam().mode), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    Queue(kLocal, L"a.txt");
    const std::wstring error = RunQueue();
    if (*GetParam().error == 0) {
        EXPECT_EQ(error, L"<no error>");
    } else {
        EXPECT_TRUE(StartsWith(error, GetParam().error)) << common::ToUtf8(error);
    }
    EXPECT_EQ(LogLinesWith(GetParam().log, 1), 1u);
    const std::vector<std::wstring> files = FilesIn(scriptedDir_);
    ASSERT_EQ(files.size(), 1u) << "a temporary file was left behind";
    if (GetParam().replaced) {
        EXPECT_EQ(files[0], L"a.txt");
    } else {
        EXPECT_TRUE(StartsWith(files[0], L".upload-")) << common::ToUtf8(files[0]);
    }
    EXPECT_EQ(ReadBytes(scriptedDir_ / files[0]), "the whole new copy");
}

INSTANTIATE_TEST_SUITE_P(
    HostTransferSafetyTest,
    ServerThatRenamesItsOwnWay,
    ::testing::Values(RenameCase{L"no-overwrite", L"", L"the old copy was deleted to make way for the new one", true},
                      RenameCase{L"no-rename", L"", L"the server cannot rename, so ", true},
                      RenameCase{L"no-rnto",
                                 L"1 of 1 transfers failed. First: a.txt: the old copy was deleted, but the server "
                                 L"would not rename ",
                                 L"the old copy was deleted to make way for the new one", false}),
    [](const auto& info) { return CaseName(info.param.mode); });

struct BrokenDownload {
    const wchar_t* mode;
    int seconds;
    const wchar_t* reason;
};

class DownloadThatBreaks : public HostTransferSafetyTest, public ::testing::WithParamInterface<BrokenDownload> {};

TEST_P(DownloadThatBreaks, KeepsTheOldLocalCopyAndLeavesNoTemporaryFile) {
    WriteBytes(scriptedDir_ / L"big.bin", Pattern(300000));
    WriteBytes(localDir_ / L"big.bin", "old copy");
    Host(GetParam().seconds);
    ASSERT_EQ(ConnectScripted(GetParam().mode), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    Queue(kRemote, L"big.bin");
    const std::wstring error = RunQueue();
    EXPECT_TRUE(StartsWith(error, L"1 of 1 transfers failed. First: big.bin: ")) << common::ToUtf8(error);
    EXPECT_TRUE(HoldsOneOf(error, GetParam().reason)) << common::ToUtf8(error);
    EXPECT_EQ(ReadBytes(localDir_ / L"big.bin"), "old copy");
    EXPECT_EQ(FilesIn(localDir_), std::vector<std::wstring>{L"big.bin"}) << "a temporary file was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    HostTransferSafetyTest,
    DownloadThatBreaks,
    ::testing::Values(BrokenDownload{L"die-retr=100000", 0, kServerGone},
                      BrokenDownload{L"stall-retr", 2, L"Transfer stalled: the download moved less than 1 KB in 2 s"},
                      BrokenDownload{L"no-final", 2, L"The server did not complete its reply within 2 s"},
                      BrokenDownload{L"short-retr", 0, L"The download ended early: 150000 of 300000 bytes"}),
    [](const auto& info) { return CaseName(info.param.mode); });

TEST_F(HostTransferSafetyTest, AFullDiskOrAReadOnlyFolderFailsItsItemAndTheRestOfTheQueueRuns) {
    if (disks_.size() < 2) {
        GTEST_SKIP() << "no small disks: mounting is not allowed here";
    }
    const fs::path full = WinePath(disks_[0]);
    const fs::path readOnly = WinePath(disks_[1]);
    WriteBytes(remoteDir_ / L"big.bin", Pattern(300000));  // more than the 64 KB disk holds
    WriteBytes(remoteDir_ / L"small.txt", "small");
    Host();
    ConnectPlain();
    Enter(kLocal, full.wstring());
    Queue(kRemote, L"big.bin");
    Enter(kLocal, readOnly.wstring());
    Queue(kRemote, L"small.txt");
    Enter(kLocal, localDir_.wstring());
    Queue(kRemote, L"small.txt");
    const std::wstring error = RunQueue();
    EXPECT_TRUE(StartsWith(error, L"2 of 3 transfers failed. First: big.bin: cannot write the local file: "))
        << common::ToUtf8(error);
    EXPECT_TRUE(FilesIn(full).empty()) << "a temporary file was left on the full disk";
    EXPECT_TRUE(FilesIn(readOnly).empty());
    EXPECT_EQ(ReadBytes(localDir_ / L"small.txt"), "small");
    EXPECT_EQ(LogLinesWith(L"2 of 3 transfers failed. First: big.bin: ", 1), 1u);
    EXPECT_EQ(LinesWith(HostLog(), L": failed: "), 2u);
}

TEST_F(HostTransferSafetyTest, NamesWindowsCannotCreateFailTheirItemOnlyAndNothingIsWrittenElsewhere) {
    Host();
    ASSERT_EQ(ConnectScripted(L"any-name"), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    const std::wstring longName(300, L'n');
    for (const std::wstring& name : {std::wstring(L"CON"), std::wstring(L"aux.txt"), std::wstring(L"a*b?c"), longName,
                                     std::wstring(L"ok.txt"), std::wstring(L"nul .txt"), std::wstring(L"dot.")}) {
        Queue(kRemote, name);
    }
    std::wstring url = L"ftp://any-name:pw@127.0.0.1:" + std::to_wstring(scriptedPort_) + L"/" + unique_ + L"/COM1.log";
    api_->AddUrlToQueue(common::SideUrl, url, 0, 0);
    const std::wstring error = RunQueue();
    EXPECT_EQ(error, L"7 of 8 transfers failed. First: CON: cannot save CON here: 'CON' is a device name on Windows");
    EXPECT_EQ(FilesIn(localDir_), std::vector<std::wstring>{L"ok.txt"});
    EXPECT_EQ(ReadBytes(localDir_ / L"ok.txt"), "data");
    EXPECT_EQ(LogLinesWith(L"transfers failed", 1), 1u);
    const std::vector<std::wstring> log = HostLog();
    EXPECT_EQ(LinesWith(log, L"is a device name on Windows"), 5u);  // four items and the summary
    EXPECT_EQ(LinesWith(log, L"Windows does not allow the character '*'"), 1u);
    EXPECT_EQ(LinesWith(log, L"the name is longer than 255 characters"), 1u);
    EXPECT_EQ(LinesWith(log, L"Windows drops a trailing dot or space"), 1u);
}

TEST_F(HostTransferSafetyTest, ASecondDownloadWhoseNameDiffersOnlyInCaseIsSkippedNotWrittenOverTheFirst) {
    Host();
    ASSERT_EQ(ConnectScripted(L"any-name"), 0);
    Enter(kRemote, L"/" + unique_);
    Enter(kLocal, localDir_.wstring());
    for (const wchar_t* name : {L"Readme.txt", L"README.TXT", L"other.txt"}) {
        Queue(kRemote, name);
    }
    EXPECT_EQ(RunQueue(),
              L"1 of 3 transfers failed. First: README.TXT: skipped: Readme.txt arrived here just before, "
              L"and Windows does not tell names apart by letter case");
    EXPECT_EQ(FilesIn(localDir_), (std::vector<std::wstring>{L"Readme.txt", L"other.txt"}));
}

TEST_F(HostTransferSafetyTest, TheWholeQueueRunsAndOneErrorNamesTheFailedCountAndTheFirstFailure) {
    WriteBytes(remoteDir_ / L"a.txt", "a");
    WriteBytes(remoteDir_ / L"c.txt", "c");
    Host();
    ConnectPlain();
    Enter(kLocal, localDir_.wstring());
    for (const wchar_t* name : {L"a.txt", L"missing.txt", L"c.txt", L"missing2.txt"}) {
        Queue(kRemote, name);
    }
    const std::wstring error = RunQueue();
    EXPECT_TRUE(StartsWith(error, L"2 of 4 transfers failed. First: missing.txt: The server refused: 550"))
        << common::ToUtf8(error);
    EXPECT_EQ(api_->GetQueueItemCount(), 0);
    EXPECT_EQ(ReadBytes(localDir_ / L"a.txt"), "a");
    EXPECT_EQ(ReadBytes(localDir_ / L"c.txt"), "c");
    // A queue without failures raises nothing.
    Queue(kRemote, L"a.txt");
    EXPECT_EQ(RunQueue(), L"<no error>");
}

TEST_F(HostTransferSafetyTest, AListingOrAReplyThatTricklesOrNeverEndsEndsTheCall) {
    Host(2);
    ASSERT_EQ(ConnectScripted(L"trickle-list"), 0);
    std::int32_t side = kRemote;
    EXPECT_EQ(ErrorOf([&] { api_->GetDirItemCount(side); }),
              L"Transfer stalled: the listing moved less than 1 KB in 2 s");
    for (const wchar_t* mode : {L"trickle-reply", L"endless-reply"}) {
        SCOPED_TRACE(common::ToUtf8(mode));
        ASSERT_EQ(ConnectScripted(mode), 0);
        // The server's CWD reply never completes: the call returns instead of waiting for it, with an
        // error (the connection is gone) or with the usual log line.
        const size_t before = LinesWith(HostLog(), L"Remote: cannot enter walk");
        const std::wstring error = ErrorOf([&] { Enter(kRemote, L"walk"); });
        EXPECT_TRUE(error != L"<no error>" || LogLinesWith(L"Remote: cannot enter walk", before + 1) > before);
    }
}

TEST_F(HostTransferSafetyTest, AReplyOrAListingThatFloodsWithoutEndIsCutOff) {
    Host();
    Enter(kLocal, localDir_.wstring());
    ASSERT_EQ(ConnectScripted(L"flood-list"), 0);
    std::int32_t side = kRemote;
    EXPECT_EQ(ErrorOf([&] { api_->GetDirItemCount(side); }), L"The listing is larger than the host accepts (64 MB)");
    ASSERT_EQ(ConnectScripted(L"flood-reply"), 0);
    const size_t before = LinesWith(HostLog(), L"Remote: cannot enter walk");
    const std::wstring error = ErrorOf([&] { Enter(kRemote, L"walk"); });
    EXPECT_TRUE(error == L"The server sent an overlong reply" ||
                LogLinesWith(L"Remote: cannot enter walk", before + 1) > before)
        << common::ToUtf8(error);
    EXPECT_EQ(Current(kLocal), localDir_.wstring()) << "the host must still answer";
}

TEST_F(HostTransferSafetyTest, AListingWhoseMdtmAnswersAreEachJustInTimeEndsWithinOneLimit) {
    Host(2);
    ASSERT_EQ(ConnectScripted(L"slow-mdtm"), 0);
    std::int32_t side = kRemote;
    ASSERT_EQ(api_->GetDirItemCount(side), 20);  // twenty MDTM of a second each would take twenty
    EXPECT_EQ(LogLinesWith(L"The server answers MDTM too slowly", 1), 1u);
    std::int32_t first = 0, last = 19;
    EXPECT_EQ(api_->GetDirItemText(side, first, common::DirItemDate), L"2020-01-02 03:04:05");
    EXPECT_EQ(api_->GetDirItemText(side, last, common::DirItemDate), L"2020-01-02 00:00:00");
}

TEST_F(HostTransferSafetyTest, NamesOfDotsAndSpacesNeverMoveEitherSideOrGetMadeOrQueued) {
    fs::create_directories(localDir_ / L"inner");
    Host();
    ASSERT_EQ(ConnectScripted(L"ok"), 0);
    const std::wstring localInner = (localDir_ / L"inner").wstring();
    Enter(kLocal, localInner);
    Enter(kRemote, L"/walk/inner");  // holds directories named "...", ".. ", " .." and ". ."
    const fs::path serverInner = scriptedRoot_ / L"walk" / L"inner";
    const size_t serverCount = FilesIn(serverInner).size();
    for (const wchar_t* text : {L"...", L".. ", L" ..", L". .", L"....", L"inner\\...", L"../..."}) {
        const std::wstring name = text;
        SCOPED_TRACE(common::ToUtf8(name));
        Enter(kLocal, name);
        EXPECT_EQ(Current(kLocal), localInner);
        Enter(kRemote, name);
        EXPECT_EQ(Current(kRemote), L"/walk/inner");
        for (std::int32_t side : {kLocal, kRemote}) {
            std::wstring made = name;
            api_->MakeDir(side, made);
            EXPECT_TRUE(StartsWith(ErrorOf([&] { Queue(side, name); }), L"Unsafe file name: "));
        }
    }
    EXPECT_EQ(FilesIn(serverInner).size(), serverCount) << "a directory was made";
    EXPECT_EQ(FilesIn(localDir_ / L"inner").size(), 0u);
    // ".." is still the one way up, and it goes exactly one level.
    Enter(kLocal, L"..");
    EXPECT_EQ(Current(kLocal), localDir_.wstring());
    Enter(kRemote, L"..");
    EXPECT_EQ(Current(kRemote), L"/walk");
}

TEST_F(HostTransferSafetyTest, LongLocalPathsAreListedAndTransferredOrRefusedPlainly) {
    // Deeper than MAX_PATH twice over, as a looping remote tree makes it.
    std::wstring deep = L"\\\\?\\" + localDir_.wstring();
    while (deep.size() < 700) {
        deep += L"\\" + std::wstring(60, L'd');
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    const std::wstring deepDir = deep.substr(4);
    WriteBytes(remoteDir_ / L"down.txt", "down");
    Host();
    ConnectPlain();
    Enter(kLocal, deepDir);
    ASSERT_EQ(Current(kLocal), deepDir);
    std::int32_t local = kLocal;
    std::wstring made = L"made";
    api_->MakeDir(local, made);
    EXPECT_EQ(api_->GetDirItemCount(local), 2);  // ".." and "made"
    Queue(kRemote, L"down.txt");
    EXPECT_EQ(RunQueue(), L"<no error>");
    EXPECT_EQ(ReadBytes(deep + L"\\down.txt"), "down");
    std::int32_t remote = kRemote;
    std::wstring up = L"up";
    api_->MakeDir(remote, up);
    Enter(kRemote, up);
    Queue(kLocal, L"down.txt");
    EXPECT_EQ(RunQueue(), L"<no error>");
    EXPECT_EQ(ReadBytes(remoteDir_ / L"up" / L"down.txt"), "down");
    WIN32_FIND_DATAW found;
    const common::win::UniqueFindHandle find(FindFirstFileW((deep + L"\\ftp*.tmp").c_str(), &found));
    EXPECT_FALSE(find) << "a temporary file was left behind";
}

TEST_F(HostTransferSafetyTest, UnreadableListingLinesAreLoggedAndNoPasswordReachesTheLog) {
    const std::wstring password = L"Pw-" + std::to_wstring(GetTickCount64());
    Host();
    ASSERT_EQ(ConnectScripted(L"bad-list", password), 0);
    std::int32_t side = kRemote, index = 0;
    ASSERT_EQ(api_->GetDirItemCount(side), 1);
    EXPECT_EQ(api_->GetDirItemText(side, index, common::DirItemName), L"good.txt");
    EXPECT_NE(ConnectScripted(L"echo-pass", password), 0);
    std::wstring url = L"ftp://echo-pass:" + password + L"@127.0.0.1:" + std::to_wstring(scriptedPort_) + L"/x.txt";
    Enter(kLocal, localDir_.wstring());
    api_->AddUrlToQueue(common::SideUrl, url, 0, 0);
    const std::wstring error = RunQueue();
    EXPECT_EQ(error.find(password), std::wstring::npos) << "password in the error";
    EXPECT_NE(error.find(L"the password *** is wrong"), std::wstring::npos) << common::ToUtf8(error);

    EXPECT_EQ(LogLinesWith(L"transfers failed", 1), 1u);
    const std::vector<std::wstring> log = HostLog();
    EXPECT_EQ(LinesWith(log, L"Skipped a listing line the host cannot read: "), 4u);
    for (const wchar_t* part : {L"negative.txt", L"huge.txt", L"month.txt", L"***.txt"}) {
        EXPECT_EQ(LinesWith(log, part), 1u) << common::ToUtf8(part);
    }
    EXPECT_EQ(LinesWith(log, password), 0u) << "password in the host's log";
}

}  // namespace
