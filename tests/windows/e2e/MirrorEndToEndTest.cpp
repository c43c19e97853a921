// Twinnel.exe mirroring through FtpApiHost.exe to the loopback FTP server and back, driven through its window:
// what arrived where, byte for byte, what a second run does, and what the host was sent.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ControlIds.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostProgram.h"
#include "Processes.h"
#include "Text.h"
#include "Picture.h"
#include "WindowDriver.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

namespace {

namespace ids = twinnel::ids;
using testsupport::WinePath;

// Moves a file's modification time by whole seconds, so that "newer" never depends on the clock's grain.
void ShiftTime(const fs::path& path, int seconds) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(seconds));
}

bool Contains(const std::vector<std::wstring>& lines, const std::wstring& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int CountStartingWith(const std::vector<std::wstring>& lines, const std::wstring& prefix) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const std::wstring& l) { return l.rfind(prefix, 0) == 0; }));
}

// Read once: every test uses the same server.
const testsupport::FtpServerInfo& FtpServer() {
    static const testsupport::FtpServerInfo server = testsupport::ReadFtpServerInfo();
    return server;
}

struct RunResult {
    std::vector<std::wstring> log;
    std::vector<std::wstring> messages;
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new testsupport::RegisteredHost);

class MirrorEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FtpServer().port, 0);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::path(WinePath(E2E_ARTIFACTS)) / name;
        fs::remove_all(folder_);
        local_ = folder_ / "local";
        fs::create_directories(local_);
        remoteName_ = L"e2e-" + common::FromUtf8(name);
        remote_ = FtpServer().root / remoteName_;
        fs::remove_all(remote_);
        fs::create_directories(remote_);
        // Twinnel keeps Mirror.Ini beside itself: a copy per test keeps the build's own settings untouched.
        program_ = folder_ / "Twinnel.exe";
        fs::copy_file(WinePath(TWINNEL_EXE), program_, fs::copy_options::overwrite_existing);
    }

    struct Started {
        testsupport::StartedProgram program;
        HWND window = nullptr;
    };

    // Starts Twinnel, fills in the fields as a user types them and presses "Mirror NOW!".
    Started Start(bool localToRemote) {
        Started started;
        const bool created = started.program.Start(L"\"" + program_.wstring() + L"\"", folder_.wstring());
        EXPECT_TRUE(created) << "Twinnel did not start";
        if (!created) {
            return started;
        }
        started.window = driver::WaitForWindow(L"Quorvel - Twinnel!", 30000);
        EXPECT_NE(started.window, nullptr);
        if (HWND window = started.window) {
            auto set = [&](int id, const std::wstring& text) {
                EXPECT_TRUE(driver::SetText(driver::Control(window, id), text));
            };
            set(ids::kTxtLocalDir, localField_.value_or(local_.wstring()));
            set(ids::kTxtHostName, L"127.0.0.1");
            set(ids::kTxtPort, std::to_wstring(FtpServer().port));
            set(ids::kTxtUserName, FtpServer().user);
            set(ids::kTxtPassword, FtpServer().password);
            set(ids::kTxtRemoteDir, remoteField_.value_or(L"/" + remoteName_));
            driver::Click(driver::Control(window, localToRemote ? ids::kOptLocalToRemote : ids::kOptRemoteToLocal));
            Sleep(200);
            driver::Click(driver::Control(window, ids::kCmdTwinnel));
        }
        return started;
    }

    // Waits for the process to end (its window closed).
    static bool Finish(const Started& started, DWORD timeoutMs) {
        return started.program && driver::WaitForExit(started.program.process(), timeoutMs);
    }

    // Waits for the run to end, answering its message boxes, and reads the log.
    static RunResult WaitForRunEnd(const Started& started) {
        RunResult run;
        HWND list = driver::Control(started.window, ids::kLstMsg);
        const DWORD start = GetTickCount();
        bool done = false;
        size_t seen = 0;
        while (!done && GetTickCount() - start < 300000) {
            if (HWND box = testsupport::FindMessageBox(started.program.id(), L"Twinnel")) {
                run.messages.push_back(testsupport::MessageBoxText(box));
                driver::PressOk(box);
                Sleep(300);
            }
            done = driver::WaitForListLine(list, L"Quorvel resources freed", 200, &seen);
        }
        EXPECT_TRUE(done) << "the run did not end";
        run.log = testsupport::ListLines(list);
        return run;
    }

    // Starts a run, waits for it to end, reads the log and closes the window.
    RunResult Mirror(bool localToRemote, const std::wstring& screenshot = L"") {
        RunResult run;
        Started started = Start(localToRemote);
        if (HWND window = started.window) {
            run = WaitForRunEnd(started);
            if (!screenshot.empty()) {
                EXPECT_TRUE(
                    testsupport::SaveWindowPicture(window, (fs::path(WinePath(E2E_ARTIFACTS)) / screenshot).wstring()));
            }
            PostMessageW(window, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(Finish(started, 30000)) << "Twinnel did not end after its window closed";
        return run;
    }

    // Every regular file below dir.
    static std::vector<fs::path> FilesBelow(const fs::path& dir) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (it->is_regular_file()) {
                files.push_back(it->path());
            }
        }
        return files;
    }

    std::optional<std::wstring> localField_, remoteField_;  // what goes into the two directory fields
    fs::path folder_, local_, remote_, program_;
    std::wstring remoteName_;
};

TEST_F(MirrorEndToEnd, LocalToRemoteSendsTheTreeThenOnlyWhatChanged) {
    std::string binary(70000, '\0');
    for (size_t i = 0; i < binary.size(); ++i) {
        binary[i] = static_cast<char>((i * 131 + 7) % 256);
    }
    WriteBytes(local_ / "index.html", "<h1>hi</h1>\n");
    WriteBytes(local_ / "site" / "style.css", "body{}\n");
    WriteBytes(local_ / "site" / "images" / "logo.bin", binary);
    fs::create_directories(local_ / "empty");

    auto first = Mirror(true, L"twinnel-after-run.bmp");
    EXPECT_TRUE(first.messages.empty()) << common::ToUtf8(first.messages.empty() ? L"" : first.messages[0]);
    EXPECT_TRUE(Contains(first.log, L"Transferring file index.html"));
    EXPECT_TRUE(Contains(first.log, L"Dest: Directory images does not exits"));
    EXPECT_TRUE(Contains(first.log, L"Actual file transfer..."));
    EXPECT_EQ(first.log.back(), L"Quorvel resources freed");
    EXPECT_EQ(ReadBytes(remote_ / "index.html"), "<h1>hi</h1>\n");
    EXPECT_EQ(ReadBytes(remote_ / "site" / "style.css"), "body{}\n");
    EXPECT_EQ(ReadBytes(remote_ / "site" / "images" / "logo.bin"), binary);
    EXPECT_TRUE(fs::is_directory(remote_ / "empty"));

    auto second = Mirror(true);
    EXPECT_EQ(CountStartingWith(second.log, L"Transferring"), 0) << "an unchanged tree was sent again";
    EXPECT_FALSE(Contains(second.log, L"Actual file transfer..."));

    WriteBytes(local_ / "site" / "style.css", "body{color:red}\n");  // another size
    WriteBytes(local_ / "index.html", "<h1>HI</h1>\n");              // same size, newer
    ShiftTime(local_ / "index.html", 120);
    auto third = Mirror(true);
    EXPECT_TRUE(Contains(third.log, L"Transferring style.css because size is different"));
    EXPECT_TRUE(Contains(third.log, L"Transferring index.html because date is older"));
    EXPECT_EQ(CountStartingWith(third.log, L"Transferring file "), 2);
    EXPECT_EQ(ReadBytes(remote_ / "site" / "style.css"), "body{color:red}\n");
    EXPECT_EQ(ReadBytes(remote_ / "index.html"), "<h1>HI</h1>\n");
}

TEST_F(MirrorEndToEnd, RemoteToLocalBringsTheTreeDownThenNothingMore) {
    WriteBytes(remote_ / "readme.txt", "remote readme\n");
    WriteBytes(remote_ / "docs" / "guide.txt", std::string(5000, 'g'));

    auto first = Mirror(false);
    EXPECT_TRUE(first.messages.empty());
    EXPECT_EQ(ReadBytes(local_ / "readme.txt"), "remote readme\n");
    EXPECT_EQ(ReadBytes(local_ / "docs" / "guide.txt"), std::string(5000, 'g'));

    auto second = Mirror(false);
    EXPECT_EQ(CountStartingWith(second.log, L"Transferring file "), 0) << "an unchanged tree was fetched again";
}

TEST_F(MirrorEndToEnd, AHostileListingCannotSteerARemoteToLocalMirror) {
    // The server's "hostile" folder (seeded by the test FTP server's start) lists "..\\escape.txt" and
    // "C:evil.txt" beside "safe.txt".
    remoteName_ = L"hostile";
    auto run = Mirror(false);
    EXPECT_EQ(ReadBytes(local_ / "safe.txt"), "safe\n");
    EXPECT_FALSE(fs::exists(folder_ / "escape.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(local_), fs::directory_iterator()), 1);
    EXPECT_EQ(CountStartingWith(run.log, L"Skipping entry with unsafe name"), 2);
    EXPECT_EQ(CountStartingWith(run.log, L"Transferring file "), 1);
}

TEST_F(MirrorEndToEnd, TheHostReceivesTheArgumentFormsOfEachCaller) {
    WriteBytes(local_ / "a.txt", "a");
    WriteBytes(local_ / "sub" / "b.txt", "b");
    const fs::path trace = folder_ / "trace.txt";
    SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", trace.wstring().c_str());
    auto run = Mirror(true);
    SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", nullptr);
    const std::string text = ReadBytes(trace);
    ASSERT_FALSE(text.empty()) << "the host wrote no trace";
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto has = [&](const std::string& prefix) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("RegisterEventListener ->"));
    EXPECT_TRUE(has("ShowWindow I2=1 ->"));
    EXPECT_TRUE(
        has("ConnectEx BSTR|BYREF=\"127.0.0.1\" I4|BYREF=" + std::to_string(FtpServer().port) + " BSTR|BYREF="));
    EXPECT_TRUE(has("ChDir I2=0 BSTR|BYREF="));  // the run enters the roots
    EXPECT_TRUE(has("ChDir I2=1 BSTR|BYREF=\"/" + common::ToUtf8(remoteName_) + "\""));
    EXPECT_TRUE(has("ClearQueue ->"));
    EXPECT_TRUE(has("GetDirItemCount I4|BYREF=0 ->"));
    EXPECT_TRUE(has("GetDirItem I4|BYREF=0 I4|BYREF=0 I2=0 ->"));
    EXPECT_TRUE(has("ChDir I4|BYREF=0 BSTR|BYREF=\"sub\""));  // the walk enters a directory
    EXPECT_TRUE(has("GetCurrentDir I4|BYREF=1 ->"));
    EXPECT_TRUE(has("MakeDir I4|BYREF=1 BSTR|BYREF=\"sub\""));
    EXPECT_TRUE(has("ChDir I4|BYREF=0 BSTR=\"..\""));  // and steps back up
    EXPECT_TRUE(has("AddToQueue I4|BYREF=0 BSTR=\"a.txt\" I2=0 I2=0 ->"));
    EXPECT_TRUE(has("GetQueueItemCount ->"));
    EXPECT_TRUE(has("TransferQueue ->"));
    EXPECT_TRUE(has("UnregisterEventListener I4="));
    EXPECT_TRUE(has("ExitApp ->"));
    EXPECT_EQ(text.find(common::ToUtf8(FtpServer().password)), std::string::npos) << "the trace shows the password";
    EXPECT_EQ(ReadBytes(remote_ / "sub" / "b.txt"), "b");
}

// A typo in Local Directory: the host stays wherever it is on the local side. Uploading, that folder (the
// host's own, here) must not reach the server; downloading, the remote tree must not land in it.
TEST_F(MirrorEndToEnd, ALocalDirectoryThatDoesNotExistMovesNothing) {
    WriteBytes(remote_ / "fetched-by-mistake.txt", "remote\n");
    const fs::path hostFolder = fs::path(WinePath(FTPAPIHOST_EXE)).parent_path();
    const std::wstring typo = (folder_ / "locla").wstring();
    localField_ = typo;
    const std::wstring expected = L"Cannot enter the local directory '" + typo + L"'.";
    for (const bool localToRemote : {true, false}) {
        SCOPED_TRACE(localToRemote ? "uploading" : "downloading");
        auto run = Mirror(localToRemote);
        EXPECT_EQ(run.messages, std::vector<std::wstring>{expected});
        EXPECT_TRUE(Contains(run.log, expected));
        EXPECT_EQ(CountStartingWith(run.log, L"Transferring"), 0);
        EXPECT_TRUE(!run.log.empty() && run.log.back() == L"Quorvel resources freed");
    }
    EXPECT_EQ(FilesBelow(remote_), std::vector<fs::path>{remote_ / "fetched-by-mistake.txt"});
    EXPECT_FALSE(fs::exists(hostFolder / "fetched-by-mistake.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "fetched-by-mistake.txt"));
    EXPECT_FALSE(fs::exists(folder_ / "locla"));
}

// A Remote Directory that does not exist: the local tree must not go into the login directory.
TEST_F(MirrorEndToEnd, ARemoteDirectoryThatDoesNotExistMovesNothing) {
    WriteBytes(local_ / "sent-to-login-directory.txt", "local\n");
    WriteBytes(local_ / "sub" / "deeper.txt", "local\n");
    remoteField_ = L"/" + remoteName_ + L"/nope";
    auto run = Mirror(true);
    EXPECT_EQ(run.messages, std::vector<std::wstring>{L"Cannot enter the remote directory '" + *remoteField_ + L"'."});
    EXPECT_EQ(CountStartingWith(run.log, L"Transferring"), 0);
    EXPECT_FALSE(fs::exists(FtpServer().root / "sent-to-login-directory.txt"));
    EXPECT_FALSE(fs::exists(FtpServer().root / "sub"));
    EXPECT_TRUE(FilesBelow(remote_).empty());
}

// A remote tree deeper than the walk's limit: the walk ends there with a line and the run ends normally. A
// link to "." ends earlier, where the server itself stops following links; that run ends normally too.
// (One-letter names keep the deepest local path below 260 characters.)
TEST_F(MirrorEndToEnd, ADeepOrLoopingRemoteTreeEndsWithoutHarm) {
    remoteName_ = L"deep-tree";
    auto run = Mirror(false);
    EXPECT_TRUE(run.messages.empty()) << common::ToUtf8(run.messages.empty() ? L"" : run.messages[0]);
    EXPECT_EQ(CountStartingWith(run.log, L"Skipping directory 'd': more than 64 levels deep"), 1);
    EXPECT_TRUE(Contains(run.log, L"...done"));
    fs::path deepest = local_;
    for (int level = 0; level < 64; ++level) {
        deepest /= "d";
    }
    EXPECT_EQ(ReadBytes(deepest / "f.txt"), "x");
    EXPECT_FALSE(fs::exists(deepest / "d"));

    fs::remove_all(local_);
    fs::create_directories(local_);
    remoteName_ = L"loop-tree";
    run = Mirror(false);
    EXPECT_TRUE(run.messages.empty()) << common::ToUtf8(run.messages.empty() ? L"" : run.messages[0]);
    EXPECT_TRUE(Contains(run.log, L"...done"));
    EXPECT_EQ(ReadBytes(local_ / "l" / "l" / "f.txt"), "x");
}

// The close box during a run: the walk stops at its next host call, the host is let go and Twinnel ends,
// without waiting for the rest of the walk and the transfers.
TEST_F(MirrorEndToEnd, ClosingDuringARunEndsItPromptly) {
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 20; ++f) {
            WriteBytes(local_ / ("d" + std::to_string(100 + d)) / ("f" + std::to_string(f) + ".txt"), "x");
        }
    }
    for (const bool exitButton : {false, true}) {
        SCOPED_TRACE(exitButton ? "Exit" : "close box");
        Started started = Start(true);
        ASSERT_NE(started.window, nullptr);
        HWND list = driver::Control(started.window, ids::kLstMsg);
        EXPECT_TRUE(driver::WaitForListLine(list, L"Source: CD to d101", 60000));
        if (exitButton) {
            driver::Click(driver::Control(started.window, ids::kCmdExit));
        } else {
            PostMessageW(started.window, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(Finish(started, 20000)) << "Twinnel did not end during its run";
        EXPECT_TRUE(FilesBelow(remote_).empty()) << "files were sent after the close";
        EXPECT_FALSE(fs::exists(remote_ / "d119"));  // the walk did not go on
    }
}

// The host process dies during a run: Twinnel says the run failed, with the platform's reason, lets the dead
// object go and stays usable. Kept last in this program: Wine keeps the killed host's class registration
// until every process of the prefix has ended, and until then a new attach fails ("Class not registered").
TEST_F(MirrorEndToEnd, AHostKilledDuringARunIsAFailedRunAndTwinnelStaysUsable) {
    for (int d = 0; d < 20; ++d) {
        for (int f = 0; f < 20; ++f) {
            WriteBytes(local_ / ("d" + std::to_string(100 + d)) / ("f" + std::to_string(f) + ".txt"), "x");
        }
    }
    Started started = Start(true);
    ASSERT_NE(started.window, nullptr);
    HWND list = driver::Control(started.window, ids::kLstMsg);
    ASSERT_TRUE(driver::WaitForListLine(list, L"Source: CD to d101", 60000));
    // The host this test's run started: the only one in the test's own Wine prefix.
    int killed = 0;
    for (const DWORD id : testsupport::HostProcesses()) {
        killed += testsupport::KillProcess(id, 9) ? 1 : 0;
    }
    ASSERT_EQ(killed, 1);

    const RunResult run = WaitForRunEnd(started);
    ASSERT_EQ(run.messages.size(), 1u);
    const std::wstring prefix = L"Mirroring failed: ";
    EXPECT_EQ(run.messages[0].rfind(prefix, 0), 0u) << common::ToUtf8(run.messages[0]);
    EXPECT_GT(run.messages[0].size(), prefix.size()) << "no reason given";
    EXPECT_TRUE(Contains(run.log, run.messages[0]));
    EXPECT_FALSE(Contains(run.log, L"...done"));
    EXPECT_TRUE(driver::IsEnabled(driver::Control(started.window, ids::kCmdTwinnel)));
    EXPECT_TRUE(FilesBelow(remote_).empty());

    PostMessageW(started.window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Finish(started, 30000)) << "Twinnel did not end after its window closed";
}

}  // namespace
