// Flingpad.exe end to end under Wine: the reference host FtpApiHost.exe behind "FTP.API", the loopback FTP
// server, and links dragged onto the window by a real OLE drag (DoDragDrop here, the mouse moved and
// released over Flingpad's window through SendInput; see tests/drivers/DragDriver.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "DragDriver.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostProgram.h"
#include "Processes.h"
#include "TestName.h"
#include "Text.h"
#include "WindowDriver.h"
#include "WindowReading.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCmdGoId = 102;
constexpr int kCmdSettingsId = 103;
constexpr int kLblMsgId = 101;

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new testsupport::RegisteredHost);

class FlingpadEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        server_ = testsupport::ReadFtpServerInfo();
        ASSERT_NE(server_.port, 0) << "no FTP server";
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = testsupport::TempFolder() / testsupport::TestUniqueName(L"flingpad-");
        fs::remove_all(folder_);
        fs::create_directories(folder_ / L"downloads");
        fs::copy_file(testsupport::WinePath(FLINGPAD_EXE), folder_ / L"Flingpad.exe");

        remoteName_ = "file-" + test + ".bin";
        fs::create_directories(server_.root / L"dir");
        std::mt19937 random(static_cast<unsigned>(GetCurrentProcessId()));
        bytes_.resize(70000);
        for (char& c : bytes_) {
            c = static_cast<char>(random());
        }
        std::ofstream(server_.root / L"dir" / common::FromUtf8(remoteName_), std::ios::binary) << bytes_;
    }

    void TearDown() override {
        CloseFlingpad();
        // The host stays while its window shows; closing the window lets it end once unused.
        if (HWND host = FindWindowW(nullptr, L"FTP.API Host")) {
            PostMessageW(host, WM_CLOSE, 0, 0);
        }
        // A host still shutting down would refuse the next test's Flingpad.
        EXPECT_TRUE(testsupport::WaitForNoHost());
        std::error_code ignored;
        fs::remove(server_.root / L"dir" / common::FromUtf8(remoteName_), ignored);
        fs::remove_all(folder_, ignored);
        OleUninitialize();
    }

    void WriteSettings(const std::wstring& autoStart) {
        std::wofstream ini(folder_ / L"Drag.ini");
        ini << L"[Settings]\r\nAutoStart=" << autoStart << L"\r\nAlwaysOnTop=True\r\nDownloadDir="
            << (folder_ / L"downloads").wstring() << L"\r\n";
    }

    // Closes Flingpad as its close box does and waits for it to end.
    void CloseFlingpad() {
        if (flingpad_) {
            flingpad_.Close(FindFlingpad());
        }
    }

    std::wstring ReadIni() const {
        std::wifstream in(folder_ / L"Drag.ini");
        std::wstringstream content;
        content << in.rdbuf();
        return content.str();
    }

    HWND FindFlingpad() const { return driver::WaitForWindow(L"Flingpad!", 100); }

    HWND StartFlingpad() {
        if (!flingpad_.Start(L"\"" + (folder_ / L"Flingpad.exe").wstring() + L"\"", folder_.wstring())) {
            return nullptr;
        }
        return driver::WaitForWindow(L"Flingpad!", 60000);
    }

    std::string Link() const {
        return "ftp://" + common::ToUtf8(server_.user) + ":" + common::ToUtf8(server_.password) +
               "@127.0.0.1:" + std::to_string(server_.port) + "/dir/" + remoteName_;
    }

    // Drags text onto `target` as a person would (see DragDriver.h). A message box Flingpad shows while the
    // drop goes on is read and answered; its text is returned.
    std::wstring DragOnto(HWND target, const std::string& text) {
        std::wstring shown;
        IDataObject* data = driver::NewTextDataObject(text);
        dropResult_ = driver::DragOnto(target, data, [&] {
            if (HWND box = testsupport::FindMessageBox(flingpad_.id(), L"Flingpad")) {
                shown = testsupport::MessageBoxText(box);
                driver::PressOk(box);
            }
        });
        data->Release();
        return shown;
    }

    // Like DragOnto, and also where the message box stood on the screen (an empty rectangle if none showed).
    std::wstring DragOntoKeepingTheBox(HWND target, const std::string& text, RECT& boxRect) {
        std::wstring shown;
        boxRect = RECT{};
        IDataObject* data = driver::NewTextDataObject(text);
        dropResult_ = driver::DragOnto(target, data, [&] {
            if (HWND box = testsupport::FindMessageBox(flingpad_.id(), L"Flingpad")) {
                shown = testsupport::MessageBoxText(box);
                GetWindowRect(box, &boxRect);
                driver::PressOk(box);
            }
        });
        data->Release();
        return shown;
    }

    // Every line of every list of the host's window (its queue and its log).
    static std::vector<std::wstring> HostWindowLines() {
        std::vector<std::wstring> lines;
        for (const HWND list : testsupport::ChildListBoxes(FindWindowW(nullptr, L"FTP.API Host"))) {
            for (auto& line : testsupport::ListLines(list)) {
                lines.push_back(std::move(line));
            }
        }
        return lines;
    }

    std::wstring LabelText(HWND window) const { return testsupport::WindowText(GetDlgItem(window, kLblMsgId)); }

    bool WaitForDownload(DWORD timeoutMs) const {
        const fs::path file = folder_ / L"downloads" / common::FromUtf8(remoteName_);
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < timeoutMs) {
            std::error_code error;
            if (fs::exists(file, error) && fs::file_size(file, error) == bytes_.size()) {
                return true;
            }
            Sleep(100);
        }
        return false;
    }

    std::string Downloaded() const {
        std::ifstream in(folder_ / L"downloads" / common::FromUtf8(remoteName_), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    testsupport::FtpServerInfo server_;
    fs::path folder_;
    std::string remoteName_;
    std::string bytes_;
    testsupport::StartedProgram flingpad_;
    HRESULT dropResult_ = E_FAIL;
};

// A link dropped on the window itself and one dropped on a button: queued only, then Go downloads it.
// The second start also finds the window where the first one was closed.
TEST_F(FlingpadEndToEnd, DroppedLinkIsQueuedAndGoDownloadsIt) {
    RECT closedAt{};
    for (const int target : {0, kCmdSettingsId}) {
        SCOPED_TRACE(target);
        if (target == 0) {
            WriteSettings(L"False");
        }
        HWND window = StartFlingpad();
        ASSERT_TRUE(window);
        RECT rect{};
        GetWindowRect(window, &rect);
        if (target == 0) {
            SetWindowPos(window, nullptr, 40, 600, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            GetWindowRect(window, &closedAt);
        } else {
            EXPECT_EQ(rect.left, closedAt.left);
            EXPECT_EQ(rect.top, closedAt.top);
        }
        EXPECT_EQ(DragOnto(target ? GetDlgItem(window, target) : window, Link()), L"");
        EXPECT_EQ(dropResult_, DRAGDROP_S_DROP);
        EXPECT_EQ(LabelText(window), L"File Added");
        EXPECT_FALSE(WaitForDownload(1500)) << "downloaded before Go";
        driver::Click(GetDlgItem(window, kCmdGoId));
        ASSERT_TRUE(WaitForDownload(30000));
        EXPECT_EQ(Downloaded(), bytes_);
        CloseFlingpad();
        fs::remove(folder_ / L"downloads" / common::FromUtf8(remoteName_));
        EXPECT_NE(ReadIni().find(L"WndX="), std::wstring::npos);
    }
}

TEST_F(FlingpadEndToEnd, WebLinksAreRefused) {
    WriteSettings(L"False");
    HWND window = StartFlingpad();
    ASSERT_TRUE(window);
    const std::string path = "@127.0.0.1:80/dir/" + remoteName_;
    // A link on the web port is split by the host and refused by Flingpad itself.
    EXPECT_EQ(DragOnto(window, "ftp://" + common::ToUtf8(server_.user) + path),
              L"Tossbox! can only handle FTP downloads");
    // An http:// link: the host gives it the web port, so it is refused the same way.
    EXPECT_EQ(DragOnto(window, "http://127.0.0.1/dir/" + remoteName_), L"Tossbox! can only handle FTP downloads");
    EXPECT_EQ(LabelText(window), L"Drag Here");
    driver::Click(GetDlgItem(window, kCmdGoId));
    EXPECT_FALSE(WaitForDownload(3000));
}

TEST_F(FlingpadEndToEnd, AutoStartDownloadsWithoutGo) {
    WriteSettings(L"True");
    HWND window = StartFlingpad();
    ASSERT_TRUE(window);
    EXPECT_FALSE(driver::IsEnabled(GetDlgItem(window, kCmdGoId)));
    EXPECT_EQ(DragOnto(window, Link()), L"");
    ASSERT_TRUE(WaitForDownload(30000));
    EXPECT_EQ(Downloaded(), bytes_);
    EXPECT_EQ(LabelText(window), L"Started");
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Two links in one drop, a malformed link and one without a scheme: nothing is queued, and no password
// shows in Flingpad's messages, in the host's window (queue and log) or in the host's call trace.
TEST_F(FlingpadEndToEnd, NoPasswordOfAnyDroppedShapeShowsAnywhere) {
    const fs::path trace = folder_ / L"trace.txt";
    SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", trace.wstring().c_str());
    WriteSettings(L"False");
    HWND window = StartFlingpad();
    SetEnvironmentVariableW(L"FTPAPIHOST_TRACE", nullptr);
    ASSERT_TRUE(window);
    const std::string at = "@127.0.0.1:" + std::to_string(server_.port) + "/dir/";
    const struct {
        std::string text;
        std::wstring shown;
    } drops[] = {
        {"ftp://" + common::ToUtf8(server_.user) + ":" + common::ToUtf8(server_.password) + at + remoteName_ +
             "\r\nftp://u2:SecondSecret2" + at + "c.bin",
         L"Flingpad error The link holds a line break: only one link can be queued at a time"},
        {"ftp:/u:TypoSecret@127.0.0.1/files/a.bin", L"Couldn't parse dropped URL: ftp:/u:***@127.0.0.1/files/a.bin"},
        {"u:NoSchemeSecret@127.0.0.1/a.bin", L"Couldn't parse dropped URL: u:***@127.0.0.1/a.bin"},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.text);
        EXPECT_EQ(DragOnto(window, drop.text), drop.shown);
        EXPECT_EQ(LabelText(window), L"Drag Here");
    }
    driver::Click(GetDlgItem(window, kCmdGoId));
    EXPECT_FALSE(WaitForDownload(3000)) << "the first of the two links was queued";

    const std::string traced = ReadFile(trace);
    EXPECT_NE(traced.find("AddToQueue"), std::string::npos) << "the host wrote no trace";
    std::vector<std::wstring> hostLines = HostWindowLines();
    EXPECT_FALSE(hostLines.empty());
    for (const std::string secret : {"SecondSecret2", "TypoSecret", "NoSchemeSecret"}) {
        EXPECT_EQ(traced.find(secret), std::string::npos) << secret;
        for (const auto& line : hostLines) {
            EXPECT_EQ(line.find(common::FromUtf8(secret)), std::wstring::npos) << common::ToUtf8(line);
        }
    }
}

// Two links on one line are one "link" to the host (a path may hold spaces): it is queued and fails at
// the transfer, and neither the queue nor the log shows the second link's password.
TEST_F(FlingpadEndToEnd, TwoLinksOnOneLineShowNoPasswordInTheHostsWindow) {
    WriteSettings(L"False");
    HWND window = StartFlingpad();
    ASSERT_TRUE(window);
    EXPECT_EQ(DragOnto(window, Link() + " ftp://u2:SpaceSecret2@127.0.0.1/dir/c.bin"), L"");
    EXPECT_EQ(LabelText(window), L"File Added");
    driver::Click(GetDlgItem(window, kCmdGoId));
    std::vector<std::wstring> lines;
    for (int i = 0; i < 300; ++i) {
        lines = HostWindowLines();
        if (std::any_of(lines.begin(), lines.end(),
                        [](const std::wstring& line) { return line.find(L"failed") != std::wstring::npos; })) {
            break;
        }
        Sleep(100);
    }
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(L"SpaceSecret2"), std::wstring::npos) << common::ToUtf8(line);
        EXPECT_EQ(line.find(server_.password), std::wstring::npos) << common::ToUtf8(line);
    }
}

// A browser may end a dragged link with a line break: it is handed to the host as dropped, and the host
// queues the link without it.
TEST_F(FlingpadEndToEnd, ALinkEndingInALineBreakIsQueuedAndDownloads) {
    WriteSettings(L"False");
    HWND window = StartFlingpad();
    ASSERT_TRUE(window);
    EXPECT_EQ(DragOnto(window, Link() + "\r\n"), L"");
    EXPECT_EQ(LabelText(window), L"File Added");
    driver::Click(GetDlgItem(window, kCmdGoId));
    ASSERT_TRUE(WaitForDownload(30000));
    EXPECT_EQ(Downloaded(), bytes_);
}

// Dropped text of any size is answered with a message that quotes at most 200 characters of it, on one line,
// in a box that lies on the screen with its OK button.
TEST_F(FlingpadEndToEnd, HugeDropsGiveAMessageBoxThatFitsTheScreen) {
    WriteSettings(L"False");
    HWND window = StartFlingpad();
    ASSERT_TRUE(window);
    const std::wstring prefix = L"Couldn't parse dropped URL: ";
    for (const std::size_t size : {std::size_t{20000}, std::size_t{1000000}}) {
        SCOPED_TRACE(size);
        std::string text;
        while (text.size() < size) {
            text += "not a link u:HugeSecret@h\r\n";
        }
        RECT box{};
        const std::wstring shown = DragOntoKeepingTheBox(window, text, box);
        ASSERT_EQ(shown.rfind(prefix, 0), 0u) << common::ToUtf8(shown.substr(0, 100));
        EXPECT_LE(shown.size(), prefix.size() + 203);
        EXPECT_EQ(shown.find_first_of(L"\r\n"), std::wstring::npos);
        EXPECT_EQ(shown.find(L"HugeSecret"), std::wstring::npos);
        EXPECT_GE(box.left, 0);
        EXPECT_GE(box.top, 0);
        EXPECT_LE(box.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_LE(box.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_LT(box.top, box.bottom);
    }
    EXPECT_EQ(LabelText(window), L"Drag Here");
}

}  // namespace
