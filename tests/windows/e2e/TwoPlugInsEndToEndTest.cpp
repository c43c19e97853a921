// Flingpad.exe and Twinnel.exe on one FtpApiHost.exe, as a user has them: Flingpad attached all along with a
// link queued, a Twinnel run in between. The run must not touch Flingpad's queue or folder, nor end the host
// under it; Flingpad's Go afterwards still downloads the link into its own folder.
#include <windows.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ControlIds.h"
#include "DragDriver.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostProgram.h"
#include "Processes.h"
#include "Text.h"
#include "WindowDriver.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadBytes;
using testsupport::WriteBytes;
namespace ids = twinnel::ids;
using testsupport::WinePath;

constexpr int kFlingpadGoId = 102;
constexpr int kFlingpadLabelId = 101;

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new testsupport::RegisteredHost);

// Starts a program in its folder, as a user's shortcut would.
bool Start(testsupport::StartedProgram& started, const fs::path& program, const fs::path& folder) {
    return started.Start(L"\"" + program.wstring() + L"\"", folder.wstring());
}

class TwoPlugInsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        server_ = testsupport::ReadFtpServerInfo();
        ASSERT_NE(server_.port, 0) << "no FTP server";
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::path(WinePath(E2E_ARTIFACTS)) / ("two-" + name);
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "flingpad" / "downloads");
        fs::create_directories(folder_ / "local");
        fs::copy_file(WinePath(FLINGPAD_EXE), folder_ / "flingpad" / "Flingpad.exe");
        std::wofstream(folder_ / "flingpad" / "Drag.ini")
            << L"[Settings]\r\nAutoStart=False\r\nAlwaysOnTop=True\r\nDownloadDir="
            << (folder_ / "flingpad" / "downloads").wstring() << L"\r\n";
        remoteName_ = L"two-" + common::FromUtf8(name);
        remote_ = server_.root / remoteName_;
        fs::remove_all(remote_);
        fs::create_directories(remote_ / "mirror");
        fs::create_directories(remote_ / "links");
    }

    void TearDown() override {
        flingpad_.Close(driver::WaitForWindow(L"Flingpad!", 100));
        if (HWND host = FindWindowW(nullptr, L"FTP.API Host")) {
            PostMessageW(host, WM_CLOSE, 0, 0);
        }
        EXPECT_TRUE(testsupport::WaitForNoHost());
        std::error_code ignored;
        fs::remove_all(remote_, ignored);
        OleUninitialize();
    }

    std::wstring Link(const std::wstring& file) const {
        return L"ftp://" + server_.user + L":" + server_.password + L"@127.0.0.1:" + std::to_wstring(server_.port) +
               L"/" + remoteName_ + L"/links/" + file;
    }

    HWND StartFlingpad() {
        Start(flingpad_, folder_ / "flingpad" / "Flingpad.exe", folder_ / "flingpad");
        return driver::WaitForWindow(L"Flingpad!", 60000);
    }

    void Drop(HWND window, const std::wstring& link) {
        IDataObject* data = driver::NewTextDataObject(common::ToUtf8(link));
        std::wstring shown;
        // A box Flingpad shows while the drop goes on is read and answered, not left to hang the test.
        EXPECT_EQ(driver::DragOnto(window, data,
                                   [&] {
                                       if (HWND box = testsupport::FindMessageBox(flingpad_.id(), L"Flingpad")) {
                                           shown = testsupport::MessageBoxText(box);
                                           driver::PressOk(box);
                                       }
                                   }),
                  DRAGDROP_S_DROP);
        data->Release();
        EXPECT_EQ(shown, L"");
        EXPECT_EQ(testsupport::WindowText(GetDlgItem(window, kFlingpadLabelId)), L"File Added");
    }

    struct Run {
        testsupport::StartedProgram program;
        HWND window = nullptr;
    };

    // The top-level window of one process with this caption: two Twinnels show the same one.
    static HWND WindowOf(DWORD pid, const std::wstring& caption) {
        for (int i = 0; i < 300; ++i) {
            for (HWND w = FindWindowW(nullptr, caption.c_str()); w;
                 w = FindWindowExW(nullptr, w, nullptr, caption.c_str())) {
                DWORD owner = 0;
                GetWindowThreadProcessId(w, &owner);
                if (owner == pid && IsWindowVisible(w)) {
                    return w;
                }
            }
            Sleep(100);
        }
        return nullptr;
    }

    // Starts a Twinnel of its own (its own folder and Mirror.Ini), fills the fields as a user types them for
    // a LOCAL to REMOTE run and presses "Mirror NOW!".
    Run StartMirrorUp(const std::string& name, const fs::path& local, const std::wstring& remoteSub) {
        Run run;
        const fs::path folder = folder_ / name;
        fs::create_directories(folder);
        fs::copy_file(WinePath(TWINNEL_EXE), folder / "Twinnel.exe", fs::copy_options::overwrite_existing);
        Start(run.program, folder / "Twinnel.exe", folder);
        run.window = WindowOf(run.program.id(), L"Quorvel - Twinnel!");
        EXPECT_NE(run.window, nullptr);
        if (!run.window) {
            return run;
        }
        auto set = [&](int id, const std::wstring& text) {
            EXPECT_TRUE(driver::SetText(driver::Control(run.window, id), text));
        };
        set(ids::kTxtLocalDir, local.wstring());
        set(ids::kTxtHostName, L"127.0.0.1");
        set(ids::kTxtPort, std::to_wstring(server_.port));
        set(ids::kTxtUserName, server_.user);
        set(ids::kTxtPassword, server_.password);
        set(ids::kTxtRemoteDir, L"/" + remoteName_ + L"/" + remoteSub);
        driver::Click(driver::Control(run.window, ids::kOptLocalToRemote));
        Sleep(200);
        driver::Click(driver::Control(run.window, ids::kCmdTwinnel));
        return run;
    }

    // Waits for the run to end, closes Twinnel and returns its log.
    std::vector<std::wstring> Finish(Run& run) {
        std::vector<std::wstring> log;
        if (run.window) {
            HWND list = driver::Control(run.window, ids::kLstMsg);
            bool done = false;
            size_t seen = 0;
            DWORD start = GetTickCount();
            DWORD limit = 180000;
            while (!done && GetTickCount() - start < limit) {
                if (HWND box = testsupport::FindMessageBox(run.program.id(), L"Twinnel")) {
                    ADD_FAILURE() << common::ToUtf8(testsupport::MessageBoxText(box));
                    driver::PressOk(box);
                    // A failed run shows its box and detaches; it is not waited for as long as a working one.
                    start = GetTickCount();
                    limit = 15000;
                }
                done = driver::WaitForListLine(list, L"Quorvel resources freed", 200, &seen);
            }
            EXPECT_TRUE(done) << "the run did not end";
            log = testsupport::ListLines(list);
        }
        run.program.Close(run.window);
        return log;
    }

    std::vector<std::wstring> MirrorUp() {
        Run run = StartMirrorUp("twinnel", folder_ / "local", L"mirror");
        return Finish(run);
    }

    testsupport::FtpServerInfo server_;
    fs::path folder_, remote_;
    std::wstring remoteName_;
    testsupport::StartedProgram flingpad_;
};

TEST_F(TwoPlugInsEndToEnd, ATwinnelRunLeavesFlingpadsQueueFolderAndHostAlone) {
    WriteBytes(remote_ / "links" / "wanted.bin", std::string(40000, 'w'));
    WriteBytes(folder_ / "local" / "index.html", "<h1>site</h1>\n");
    WriteBytes(folder_ / "local" / "sub" / "page.html", "<p>page</p>\n");

    HWND flingpad = StartFlingpad();
    ASSERT_NE(flingpad, nullptr);
    Drop(flingpad, Link(L"wanted.bin"));
    ASSERT_EQ(testsupport::HostProcesses().size(), 1u);

    const std::vector<std::wstring> log = MirrorUp();
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(ReadBytes(remote_ / "mirror" / "index.html"), "<h1>site</h1>\n");
    EXPECT_EQ(ReadBytes(remote_ / "mirror" / "sub" / "page.html"), "<p>page</p>\n");
    // Nothing of the run in Flingpad's folder, nothing of Flingpad's link in the run.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "flingpad" / "downloads"), fs::directory_iterator()), 0);
    EXPECT_FALSE(fs::exists(folder_ / "local" / "wanted.bin"));
    // The run's ExitApp did not end the host under Flingpad.
    Sleep(1000);
    EXPECT_EQ(testsupport::HostProcesses().size(), 1u);

    // Go downloads the link queued before the run, into Flingpad's folder.
    driver::Click(GetDlgItem(flingpad, kFlingpadGoId));
    const fs::path wanted = folder_ / "flingpad" / "downloads" / "wanted.bin";
    for (int i = 0; i < 300 && ReadBytes(wanted).size() != 40000; ++i) {
        Sleep(100);
    }
    EXPECT_TRUE(ReadBytes(wanted) == std::string(40000, 'w')) << "the link queued before the run was not downloaded";

    // Flingpad leaves; Twinnel's ExitApp was only put off, so the host now ends although its window shows.
    flingpad_.Close(flingpad);
    EXPECT_TRUE(testsupport::WaitForNoHost());
}

}  // namespace

namespace {

std::string Content(const std::string& tag, const fs::path& relative) {
    std::string content = tag;
    content.append(" ").append(relative.generic_string()).append("\n");
    return content;
}

// A tree of dirs x files with contents that name their own place, so that a file in a wrong place shows.
std::vector<fs::path> MakeTree(const fs::path& root, const std::string& tag, int dirs, int files) {
    std::vector<fs::path> made;
    for (int d = 0; d < dirs; ++d) {
        for (int f = 0; f < files; ++f) {
            std::string file = tag;
            file += std::to_string(f);
            file += ".txt";
            std::string dir = "d";
            dir += std::to_string(d);
            const fs::path relative = fs::path(dir) / file;
            WriteBytes(root / relative, Content(tag, relative));
            made.push_back(relative);
        }
    }
    return made;
}

int CountFiles(const fs::path& root) {
    int count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
}

TEST_F(TwoPlugInsEndToEnd, TwoTwinnelsAtOnceAndALinkDroppedDuringTheirWalksEachLandWhereTheyBelong) {
    const std::vector<fs::path> treeA = MakeTree(folder_ / "treeA", "a", 4, 25);
    const std::vector<fs::path> treeB = MakeTree(folder_ / "treeB", "b", 4, 25);
    WriteBytes(remote_ / "links" / "wanted.bin", std::string(40000, 'w'));
    fs::create_directories(remote_ / "A");
    fs::create_directories(remote_ / "B");

    HWND flingpad = StartFlingpad();
    ASSERT_NE(flingpad, nullptr);
    Run a = StartMirrorUp("twinnelA", folder_ / "treeA", L"A");
    Run b = StartMirrorUp("twinnelB", folder_ / "treeB", L"B");
    // While both walk: the drop enters Flingpad's download folder on the host's local side.
    Drop(flingpad, Link(L"wanted.bin"));
    const std::vector<std::wstring> logA = Finish(a);
    const std::vector<std::wstring> logB = Finish(b);

    for (const auto& [tree, sub, tag] : {std::make_tuple(&treeA, "A", "a"), std::make_tuple(&treeB, "B", "b")}) {
        SCOPED_TRACE(sub);
        for (const fs::path& relative : *tree) {
            EXPECT_EQ(ReadBytes(remote_ / sub / relative), Content(tag, relative)) << relative;
        }
        EXPECT_EQ(CountFiles(remote_ / sub), static_cast<int>(tree->size())) << "files from elsewhere";
    }
    EXPECT_EQ(CountFiles(folder_ / "treeA"), static_cast<int>(treeA.size()));
    EXPECT_EQ(CountFiles(folder_ / "treeB"), static_cast<int>(treeB.size()));
    EXPECT_EQ(CountFiles(folder_ / "flingpad" / "downloads"), 0) << "a run wrote into Flingpad's folder";
    EXPECT_EQ(testsupport::HostProcesses().size(), 1u) << "a run's ExitApp ended the host under Flingpad";

    driver::Click(GetDlgItem(flingpad, kFlingpadGoId));
    const fs::path wanted = folder_ / "flingpad" / "downloads" / "wanted.bin";
    for (int i = 0; i < 300 && ReadBytes(wanted).size() != 40000; ++i) {
        Sleep(100);
    }
    EXPECT_TRUE(ReadBytes(wanted) == std::string(40000, 'w')) << "the dropped link was not downloaded";
    EXPECT_EQ(CountFiles(remote_ / "A"), static_cast<int>(treeA.size()));
    EXPECT_EQ(CountFiles(remote_ / "B"), static_cast<int>(treeB.size()));
}

}  // namespace

namespace {

TEST_F(TwoPlugInsEndToEnd, FlingpadStartedDuringATwinnelRunJoinsItsHostAndKeepsItAfterTheRun) {
    const std::vector<fs::path> tree = MakeTree(folder_ / "tree", "t", 5, 30);
    WriteBytes(remote_ / "links" / "wanted.bin", std::string(40000, 'w'));
    fs::create_directories(remote_ / "T");

    Run run = StartMirrorUp("twinnel", folder_ / "tree", L"T");
    HWND flingpad = StartFlingpad();
    ASSERT_NE(flingpad, nullptr);
    Drop(flingpad, Link(L"wanted.bin"));
    const std::vector<std::wstring> log = Finish(run);
    EXPECT_EQ(CountFiles(remote_ / "T"), static_cast<int>(tree.size()));
    EXPECT_EQ(CountFiles(folder_ / "flingpad" / "downloads"), 0);
    EXPECT_EQ(CountFiles(folder_ / "tree"), static_cast<int>(tree.size())) << "the link landed in the tree";
    EXPECT_EQ(testsupport::HostProcesses().size(), 1u) << "one host for both, still there after the run";

    driver::Click(GetDlgItem(flingpad, kFlingpadGoId));
    const fs::path wanted = folder_ / "flingpad" / "downloads" / "wanted.bin";
    for (int i = 0; i < 300 && ReadBytes(wanted).size() != 40000; ++i) {
        Sleep(100);
    }
    EXPECT_TRUE(ReadBytes(wanted) == std::string(40000, 'w')) << "the dropped link was not downloaded";
}

}  // namespace
