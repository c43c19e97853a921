// Twinnel.exe as a program of its own: its resources, its window found from outside, the keyboard through
// its own message loop, its settings file beside it, and a picture of the window kept as a test artefact.
#include <gtest/gtest.h>

#include "ControlIds.h"
#include "Processes.h"
#include "WindowHelpers.h"
#include "WindowTestSupport.h"

namespace twinnel::testing {
namespace {

using namespace twinnel::ids;

class TwinnelProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder();
        exe_ = folder_ + L"\\Twinnel.exe";
        // A copy of the program, so that its settings file lands in this test's folder.
        ASSERT_TRUE(CopyFileW(WinePath(TWINNEL_EXE).c_str(), exe_.c_str(), FALSE));
    }
    void TearDown() override {
        if (program_ && WaitForSingleObject(program_.process(), 0) == WAIT_TIMEOUT) {
            program_.Kill(1);
        }
    }

    void Start() {
        ASSERT_TRUE(program_.Start(L"\"" + exe_ + L"\"", folder_));
        for (int i = 0; i < 400 && !hwnd_; ++i) {
            HWND found = FindWindowW(L"TwinnelMirrorWindow", L"Quorvel - Twinnel!");
            DWORD pid = 0;
            GetWindowThreadProcessId(found, &pid);
            if (found && pid == program_.id() && IsWindowVisible(found)) {
                hwnd_ = found;
            } else {
                Sleep(50);
            }
        }
        ASSERT_NE(hwnd_, nullptr) << "Twinnel's window did not appear";
    }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    int FocusId() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(hwnd_, nullptr), &info);
        return GetDlgCtrlID(info.hwndFocus);
    }
    HWND Focus() const {
        GUITHREADINFO info{};
        info.cbSize = sizeof(info);
        GetGUIThreadInfo(GetWindowThreadProcessId(hwnd_, nullptr), &info);
        return info.hwndFocus;
    }
    // A key press as the program's message loop receives it; waits (up to 5 s) for the focus to move. A
    // label's access key passes the focus through the label on its way to the control after it, so the
    // focus has not arrived while a label holds it.
    void Press(UINT message, WPARAM key, LPARAM lParam = 0) {
        const HWND before = Focus();
        PostMessageW(before, message, key, lParam);
        const auto onItsWay = [&] {
            const HWND now = Focus();
            return now == before || lstrcmpiW(testsupport::ClassName(now).c_str(), L"Static") == 0;
        };
        for (int i = 0; i < 250 && onItsWay() && WaitForSingleObject(program_.process(), 0) == WAIT_TIMEOUT; ++i) {
            Sleep(20);
        }
    }
    // Until a control has the focus: the window itself holds it for a moment while it is activated.
    void WaitForFocus() {
        for (int i = 0; i < 250 && FocusId() == 0; ++i) {
            Sleep(20);
        }
    }
    bool Ended() { return WaitForSingleObject(program_.process(), 20000) == WAIT_OBJECT_0; }
    std::string Ini() const { return ReadBytes(folder_ + L"\\Mirror.Ini"); }

    std::wstring folder_;
    std::wstring exe_;
    testsupport::StartedProgram program_;
    HWND hwnd_ = nullptr;
};

TEST_F(TwinnelProgramTest, CarriesItsIconVersionAndManifest) {
    HMODULE module = LoadLibraryExW(exe_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The icon group lists a 32x32 and a 16x16 image, both in 16 colours.
    HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
    ASSERT_NE(group, nullptr);
    const auto* dir = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    ASSERT_EQ(dir[4], 2);
    for (int i = 0; i < 2; ++i) {
        const BYTE* entry = dir + 6 + 14 * i;
        EXPECT_EQ(entry[0], i == 0 ? 32 : 16);
        EXPECT_EQ(entry[2], 16);  // colours
    }
    HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
    ASSERT_NE(manifest, nullptr);
    const std::string text(static_cast<const char*>(LockResource(LoadResource(module, manifest))),
                           SizeofResource(module, manifest));
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos);
    EXPECT_NE(text.find("version=\"6.0.0.0\""), std::string::npos);
    FreeLibrary(module);

    DWORD handle = 0;
    std::vector<BYTE> info(GetFileVersionInfoSizeW(exe_.c_str(), &handle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(exe_.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    for (const auto& [name, expected] : {std::pair{L"FileVersion", L"1.00"}, std::pair{L"ProductVersion", L"1.00"},
                                         std::pair{L"FileDescription", L"Twinnel! Plug-In for Quorvel"}}) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        ASSERT_TRUE(VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length)) << name;
        EXPECT_STREQ(value, expected);
    }
}

TEST_F(TwinnelProgramTest, OpensWithItsSettingsAndLooksAsDesigned) {
    ASSERT_TRUE(
        WriteBytes(folder_ + L"\\Mirror.Ini",
                   "[Settings]\r\nLocalDir=C:\\site\r\noptMirror=True\r\nHost=ftp.example.org\r\nPort=2121\r\n"
                   "Username=webmaster\r\nPassword=plain\r\nRemoteDir=/www/\r\nRecursive=1\r\nIgnoreDates=2\r\n"));
    Start();
    auto texts = FieldTexts(hwnd_);
    texts.at(4).clear();  // a password box is not readable from another program on Windows (Wine allows it)
    EXPECT_EQ(texts,
              (std::vector<std::wstring>{L"C:\\site", L"ftp.example.org", L"2121", L"webmaster", L"", L"/www/"}));
    EXPECT_EQ(SendMessageW(Item(kOptLocalToRemote), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageW(Item(kChkIgnoreDates), BM_GETCHECK, 0, 0), BST_INDETERMINATE);
    EXPECT_EQ(SendMessageW(Item(kTxtPassword), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(WindowText(Item(kCmdTwinnel)), L"Mirror NOW!");

    SendMessageTimeoutW(hwnd_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
    Sleep(300);  // let the first paint finish before the picture is taken
    const Picture picture = TakePicture(hwnd_);
    EXPECT_TRUE(SaveBitmap(picture, WinePath(TWINNEL_ARTIFACTS) + L"\\twinnel-program.bmp"));
    ASSERT_GT(picture.width, 0);
    // Line1 runs along y = 540 twips: the window text colour there, the window's face colour just below it.
    RECT window{};
    GetWindowRect(hwnd_, &window);
    POINT line{common::win::TwipsToPixels(1000, common::win::ScreenDpi()),
               common::win::TwipsToPixels(540, common::win::ScreenDpi())};
    ClientToScreen(hwnd_, &line);
    EXPECT_EQ(picture.At(line.x - window.left, line.y - window.top), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(picture.At(line.x - window.left, line.y - window.top + 3), GetSysColor(COLOR_BTNFACE));

    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    ASSERT_TRUE(Ended());
    const std::string ini = Ini();
    EXPECT_EQ(IniValue(ini, "Host"), "ftp.example.org");
    EXPECT_EQ(IniValue(ini, "IgnoreDates"), "2");
    EXPECT_NE(IniValue(ini, "Password"), "plain");  // written back protected
    EXPECT_EQ(ini.find("=plain\r"), std::string::npos);
}

TEST_F(TwinnelProgramTest, TabWalksTheTabOrderAndEnterOnExitCloses) {
    Start();
    WaitForFocus();
    EXPECT_EQ(FocusId(), kTxtLocalDir);
    std::vector<int> visited;
    for (int i = 0; i < 11; ++i) {
        Press(WM_KEYDOWN, VK_TAB);
        visited.push_back(FocusId());
    }
    // One stop for the option group (the selected button), none for labels.
    EXPECT_EQ(visited,
              (std::vector<int>{kOptLocalToRemote, kTxtHostName, kTxtPort, kTxtUserName, kTxtPassword, kTxtRemoteDir,
                                kChkRecursive, kChkIgnoreDates, kLstMsg, kCmdTwinnel, kCmdExit}));
    EXPECT_EQ(GetWindowLongW(Item(kCmdExit), GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);  // focused: default
    EXPECT_EQ(GetWindowLongW(Item(kCmdTwinnel), GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
    Press(WM_KEYDOWN, VK_RETURN);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(IniKeys(Ini()).size(), 9u);
}

TEST_F(TwinnelProgramTest, AccessKeysMoveTheFocusAndEscapeCloses) {
    Start();
    WaitForFocus();
    const std::pair<wchar_t, int> steps[] = {
        {L'h', kTxtHostName}, {L'p', kTxtPort}, {L'p', kTxtPassword}, {L'r', kTxtRemoteDir}};
    for (const auto& [key, focus] : steps) {
        Press(WM_SYSCHAR, key, LPARAM{1} << 29);
        EXPECT_EQ(FocusId(), focus) << static_cast<char>(key);
    }
    Press(WM_KEYDOWN, VK_ESCAPE);
    ASSERT_TRUE(Ended());
    DWORD code = 1;
    GetExitCodeProcess(program_.process(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(IniKeys(Ini()).size(), 9u);
}

}  // namespace
}  // namespace twinnel::testing
