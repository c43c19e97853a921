// The mirror window in-process on the fake host: the design, the keyboard as the dialog manager handles it,
// runs started from the window, its message boxes and its settings file.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ControlIds.h"
#include "DpapiProtector.h"
#include "MirrorWindow.h"
#include "Text.h"
#include "Win32Profile.h"
#include "WindowTestSupport.h"
#include "fakes/FakeHost.h"

namespace twinnel::testing {
namespace {

using namespace twinnel::ids;
using Lines = std::vector<std::wstring>;

int Px(int twips) {
    return common::win::TwipsToPixels(twips, common::win::ScreenDpi());
}

class TwinnelWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = FreshTestFolder();
        window_ = std::make_unique<win::MirrorWindow>(host_.Factory(), profile_, codePage_, protector_, folder_);
        host_.local.AddFile(L"/src/a.txt", 10, L"2024-01-01 00:00:00");
        host_.local.AddFile(L"/src/sub/b.txt", 20, L"2024-01-01 00:00:00");
        host_.remote.AddDir(L"/dst");
    }
    void TearDown() override { window_.reset(); }

    void Open() {
        ASSERT_TRUE(window_->Create(GetModuleHandleW(nullptr), SW_SHOWNORMAL));
        hwnd_ = window_->hwnd();
    }
    HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
    void Type(int id, const wchar_t* text) { SendMessageW(Item(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }
    // Fields for a run against the fake host's /src and /dst.
    void FillFields() {
        Type(kTxtHostName, L"ftp.test");
        Type(kTxtUserName, L"user");
        Type(kTxtLocalDir, L"/src");
        Type(kTxtRemoteDir, L"/dst");
    }
    // A key as the program's message loop passes it on: to the dialog manager first.
    void Key(UINT message, WPARAM key, LPARAM lParam = 0) {
        MSG msg{GetFocus(), message, key, lParam, 0, {}};
        if (!IsDialogMessageW(hwnd_, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    void AltKey(wchar_t c) { Key(WM_SYSCHAR, c, LPARAM{1} << 29); }
    int FocusId() const { return GetDlgCtrlID(GetFocus()); }
    std::string Ini() const { return ReadBytes(folder_ + L"\\Mirror.Ini"); }

    fakes::FakeHost host_;
    common::win::Win32ProfileFile profile_;
    common::win::AnsiCodePage codePage_;
    common::win::DpapiProtector protector_;
    std::wstring folder_;
    std::unique_ptr<win::MirrorWindow> window_;
    HWND hwnd_ = nullptr;
};

// Where each control sits is the layout table's business, and tests/windows/layout checks that every caption
// fits its control and every control its window at 96 and 120 DPI; here the window's own size and place, its
// fonts and its separator lines as the screen's DPI turns twips and points into pixels.
TEST_F(TwinnelWindowTest, SizesTheWindowFontsAndLinesAtTheScreensDpi) {
    Open();
    EXPECT_EQ(WindowText(hwnd_), L"Quorvel - Twinnel!");
    RECT client{};
    GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, Px(6510));
    EXPECT_EQ(client.bottom, Px(7845));
    POINT origin{0, 0};
    ClientToScreen(hwnd_, &origin);
    EXPECT_EQ(origin.x, Px(1815));
    EXPECT_EQ(origin.y, Px(1875));

    const int dpi = common::win::ScreenDpi();
    const struct {
        int id;
        LONG height;
        bool bold;
    } fonts[] = {{kLblLocalPc, -std::lround(12 * dpi / 72.0), true},
                 {kLblRemoteHost, -std::lround(12 * dpi / 72.0), true},
                 {kLblHostName, -std::lround(8.25 * dpi / 72.0), false},
                 {kLabel2, -std::lround(8.25 * dpi / 72.0), false}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.id);
        LOGFONTW lf{};
        ASSERT_TRUE(GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Item(f.id), WM_GETFONT, 0, 0)), sizeof(lf), &lf));
        EXPECT_STREQ(lf.lfFaceName, L"Arial");
        EXPECT_EQ(lf.lfHeight, f.height);
        EXPECT_EQ(lf.lfWeight >= FW_BOLD, f.bold);
    }
    for (const int id : {kLine1, kLine2, kLine4, kLine3}) {
        SCOPED_TRACE(id);
        const RECT rc = ClientRectInParent(Item(id));
        EXPECT_EQ(rc.bottom - rc.top, 1);  // a one-pixel bar at any DPI
        EXPECT_GT(rc.right - rc.left, 0);
    }
}

// What each control is, says and does, in creation order: the order the dialog manager tabs through and
// looks up access keys in.
TEST_F(TwinnelWindowTest, CreatesTheControlsInTabOrderWithTheirCaptionsAndStyles) {
    Open();
    const struct {
        int id;
        const wchar_t* className;
        const wchar_t* text;  // nullptr: set from the settings, or a long text checked below
        DWORD style;          // bits that must be set
    } controls[] = {
        {kLblLocalDirectory, L"Static", L"&Local Directory:", 0},
        {kTxtLocalDir, L"Edit", nullptr, ES_AUTOHSCROLL | WS_TABSTOP},
        {kOptLocalToRemote, L"Button", L"Mirror L&OCAL to REMOTE", BS_AUTORADIOBUTTON},
        {kOptRemoteToLocal, L"Button", L"Mirror R&EMOTE to LOCAL", BS_AUTORADIOBUTTON},
        {kLblHostName, L"Static", L"&Host Name:", 0},
        {kTxtHostName, L"Edit", nullptr, WS_TABSTOP},
        {kLblPort, L"Static", L"&Port:", 0},
        {kTxtPort, L"Edit", nullptr, WS_TABSTOP},
        {kLblUserName, L"Static", L"&User Name:", 0},
        {kTxtUserName, L"Edit", nullptr, WS_TABSTOP},
        {kLblPassword, L"Static", L"&Password:", 0},
        {kTxtPassword, L"Edit", nullptr, ES_PASSWORD | WS_TABSTOP},
        {kLblRemoteDirectory, L"Static", L"&Remote Directory:", 0},
        {kTxtRemoteDir, L"Edit", nullptr, WS_TABSTOP},
        {kChkRecursive, L"Button", L"&Transfer files also in all subdirectories (recursive)", BS_3STATE | WS_TABSTOP},
        {kChkIgnoreDates, L"Button", L"&Ignore file dates, transfer file if it does not exist or size is different",
         BS_3STATE | WS_TABSTOP},
        {kLstMsg, L"ListBox", L"", WS_TABSTOP},
        {kCmdTwinnel, L"Button", L"Mirror NOW!", BS_DEFPUSHBUTTON | WS_TABSTOP},
        {kCmdExit, L"Button", L"Exit", WS_TABSTOP},
        {kLblLocalPc, L"Static", L"Local PC", 0},
        {kLblRemoteHost, L"Static", L"Remote Host", 0},
        {kLabel2, L"Static", nullptr, SS_NOPREFIX},
        {kLine1, L"Static", L"", 0},
        {kLine2, L"Static", L"", 0},
        {kLine4, L"Static", L"", 0},
        {kLine3, L"Static", L"", 0},
    };
    std::vector<int> zOrder;
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        zOrder.push_back(GetDlgCtrlID(child));
    }
    std::vector<int> expectedOrder;
    for (const auto& c : controls) {
        SCOPED_TRACE(c.id);
        expectedOrder.push_back(c.id);
        HWND control = Item(c.id);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(_wcsicmp(ClassName(control).c_str(), c.className), 0);
        if (c.text) {
            EXPECT_EQ(WindowText(control), c.text);
        }
        const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        EXPECT_EQ(style & c.style, c.style);
        EXPECT_TRUE(style & WS_VISIBLE);
    }
    EXPECT_EQ(zOrder, expectedOrder);  // creation order is the tab order

    EXPECT_EQ(SendMessageW(Item(kTxtPassword), EM_GETPASSWORDCHAR, 0, 0), L'*');
    EXPECT_EQ(GetWindowLongW(Item(kLstMsg), GWL_STYLE) & LBS_SORT, 0);
    EXPECT_TRUE(WindowText(Item(kLabel2)).rfind(L"This Quorvel Plug-In copies new and updated files", 0) == 0);
}

TEST_F(TwinnelWindowTest, OpensWithTheDefaultsAndSavesNineKeysProtected) {
    Open();
    EXPECT_EQ(FieldTexts(hwnd_),
              (Lines{L"c:\\upload", L"ftp.example.com", L"21", L"anonymous", L"anonymous@example.com", L"/upload/"}));
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kOptLocalToRemote), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kOptRemoteToLocal), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkRecursive), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkIgnoreDates), BST_UNCHECKED);
    EXPECT_TRUE(Ini().empty());

    Type(kTxtPassword, L"s3cret");
    SendMessageW(Item(kOptRemoteToLocal), BM_CLICK, 0, 0);
    SendMessageW(Item(kChkIgnoreDates), BM_CLICK, 0, 0);
    SendMessageW(hwnd_, WM_CLOSE, 0, 0);

    EXPECT_FALSE(IsWindow(hwnd_));
    const std::string ini = Ini();
    EXPECT_EQ(IniKeys(ini), (std::vector<std::string>{"LocalDir", "optMirror", "Host", "Port", "Username", "Password",
                                                      "RemoteDir", "Recursive", "IgnoreDates"}));
    EXPECT_EQ(IniValue(ini, "optMirror"), "False");
    EXPECT_EQ(IniValue(ini, "IgnoreDates"), "1");
    EXPECT_EQ(ini.find("s3cret"), std::string::npos);
    EXPECT_EQ(protector_.Unprotect(common::FromUtf8(IniValue(ini, "Password"))), L"s3cret");
    EXPECT_TRUE(host_.calls.empty());  // closing does not attach
}

TEST_F(TwinnelWindowTest, RestoresAPlainPasswordAndAGrayedBox) {
    ASSERT_TRUE(
        WriteBytes(folder_ + L"\\Mirror.Ini",
                   "[Settings]\r\nPassword=plain pass\r\noptMirror=true\r\nRecursive=2\r\nIgnoreDates=word\r\n"));
    Open();
    EXPECT_EQ(WindowText(Item(kTxtPassword)), L"plain pass");
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kOptRemoteToLocal), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkRecursive), BST_INDETERMINATE);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkIgnoreDates), BST_UNCHECKED);

    SendMessageW(Item(kChkRecursive), BM_CLICK, 0, 0);  // a click turns the grayed box on
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkRecursive), BST_CHECKED);
    SendMessageW(Item(kChkRecursive), BM_CLICK, 0, 0);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kChkRecursive), BST_UNCHECKED);
}

TEST_F(TwinnelWindowTest, MirrorsWhenTheButtonIsPressedAndLogsEachStep) {
    Open();
    FillFields();
    SendMessageW(Item(kCmdTwinnel), BM_CLICK, 0, 0);

    EXPECT_EQ(ListLines(Item(kLstMsg)),
              (Lines{L"Transferring file a.txt", L"Source: CD to sub", L"Dest: Directory sub does not exits",
                     L"Dest: New directory created OK", L"Transferring file b.txt", L"CD ..",
                     L"Actual file transfer...", L"...done", L"Quorvel resources freed"}));
    ASSERT_EQ(host_.transferred.size(), 1u);
    EXPECT_EQ(host_.transferred[0].size(), 2u);
    EXPECT_EQ(host_.CallsTo("ConnectEx").at(0).args.at(3), L"&str:anonymous@example.com");
    EXPECT_TRUE(IsWindowEnabled(Item(kCmdTwinnel)));
    EXPECT_TRUE(IsWindowEnabled(Item(kCmdExit)));
    // The window after a run, kept as a test artefact.
    const Picture picture = TakePicture(hwnd_);
    EXPECT_TRUE(SaveBitmap(picture, WinePath(TWINNEL_ARTIFACTS) + L"\\twinnel-after-run.bmp"));
    EXPECT_GT(picture.width, Px(6510));
}

TEST_F(TwinnelWindowTest, ShowsFailuresInAnOkOnlyBoxWhileTheButtonsAreDisabled) {
    Open();
    FillFields();
    host_.FailCall("TransferQueue", L"Transfer aborted");
    {
        MessageBoxAnswerer answerer(L"Twinnel", hwnd_, kCmdTwinnel);
        SendMessageW(Item(kCmdTwinnel), BM_CLICK, 0, 0);
        const auto boxes = answerer.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, L"Mirroring failed: Transfer aborted");
        EXPECT_EQ(boxes[0].buttons, Lines{L"OK"});
        EXPECT_FALSE(boxes[0].icon);
        EXPECT_FALSE(boxes[0].runButtonEnabled);
    }
    EXPECT_EQ(ListLines(Item(kLstMsg)).back(), L"Quorvel resources freed");
    EXPECT_TRUE(IsWindowEnabled(Item(kCmdTwinnel)));

    host_.failures.clear();
    Type(kTxtPort, L"70000");
    MessageBoxAnswerer answerer(L"Twinnel");
    SendMessageW(Item(kCmdTwinnel), BM_CLICK, 0, 0);
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].text, L"You must fill in all fields before starting mirroring.");
    // Refused before the log is cleared: the earlier run's lines stay above.
    const Lines log = ListLines(Item(kLstMsg));
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(Lines(log.end() - 3, log.end()),
              (Lines{L"Quorvel resources freed", L"Quorvel initialized", L"Quorvel resources freed"}));
}

// During a run the window still answers the user: the close box, "Exit" and Esc cancel the run at its next
// host call (nothing more is queued or transferred), the host is let go, and the window closes.
TEST_F(TwinnelWindowTest, CloseExitOrEscapeDuringARunCancelItAndClose) {
    const struct {
        const char* what;
        int how;  // 0 close box, 1 "Exit", 2 Esc
    } cases[] = {{"close box", 0}, {"Exit", 1}, {"Esc", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fakes::FakeHost host;
        host.local.AddFile(L"/src/a.txt", 10, L"2024-01-01 00:00:00");
        host.local.AddFile(L"/src/sub/b.txt", 20, L"2024-01-01 00:00:00");
        host.remote.AddDir(L"/dst");
        const std::wstring folder = FreshTestFolder(std::to_wstring(c.how));
        win::MirrorWindow window(host.Factory(), profile_, codePage_, protector_, folder);
        ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr), SW_SHOWNORMAL));
        hwnd_ = window.hwnd();
        FillFields();
        SetFocus(Item(kTxtHostName));
        bool exitEnabledDuringRun = false;
        // The user acts while the host is busy with the first queue entry: the message waits in the queue,
        // as input does while a call into another process is under way.
        host.onCall = [&](const std::string& method) {
            if (method != "AddToQueue" || host.CountOf("AddToQueue") != 1) {
                return;
            }
            exitEnabledDuringRun = IsWindowEnabled(Item(kCmdExit));
            if (c.how == 0) {
                PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            } else if (c.how == 1) {
                PostMessageW(Item(kCmdExit), BM_CLICK, 0, 0);
            } else {
                PostMessageW(Item(kTxtHostName), WM_KEYDOWN, VK_ESCAPE, 0);
            }
            Sleep(100);  // longer than the window waits between looks at its input: the next call sees it
        };

        SendMessageW(Item(kCmdTwinnel), BM_CLICK, 0, 0);

        EXPECT_TRUE(exitEnabledDuringRun);
        EXPECT_FALSE(IsWindow(hwnd_));
        ASSERT_EQ(host.queue.size(), 1u);  // a.txt only: the walk did not go on into sub
        EXPECT_EQ(host.CountOf("MakeDir"), 0);
        EXPECT_TRUE(host.transferred.empty());
        EXPECT_TRUE(host.exited);
        EXPECT_TRUE(host.listeners.empty());
        EXPECT_EQ(IniKeys(ReadBytes(folder + L"\\Mirror.Ini")).size(), 9u);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {  // the closed window's WM_QUIT
        }
    }
}

TEST_F(TwinnelWindowTest, KeepsTheNewestLineInView) {
    Open();
    for (int i = 0; i < 300; ++i) {
        window_->AppendLog(L"line " + std::to_wstring(i));
    }
    window_->FlushLog();  // as every run does at its end: what the list shows is what it has drawn
    HWND list = Item(kLstMsg);
    RECT rc{};
    GetClientRect(list, &rc);
    const auto itemHeight = SendMessageW(list, LB_GETITEMHEIGHT, 0, 0);
    const auto visible = rc.bottom / itemHeight;
    EXPECT_EQ(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 300 - visible);
    EXPECT_EQ(ListLines(list).back(), L"line 299");
}

TEST_F(TwinnelWindowTest, AccessKeysFocusTheControlAfterTheirLabel) {
    Open();
    EXPECT_EQ(FocusId(), kTxtLocalDir);
    const struct {
        wchar_t key;
        int focus;
    } steps[] = {{L'h', kTxtHostName},  {L'p', kTxtPort},     {L'p', kTxtPassword},  {L'u', kTxtUserName},
                 {L'r', kTxtRemoteDir}, {L'l', kTxtLocalDir}, {L't', kChkRecursive}, {L'i', kChkIgnoreDates}};
    for (const auto& step : steps) {
        AltKey(step.key);
        EXPECT_EQ(FocusId(), step.focus) << static_cast<char>(step.key);
    }
    AltKey(L'e');  // an option button's key selects it
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kOptRemoteToLocal), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(hwnd_, kOptLocalToRemote), BST_UNCHECKED);
}

TEST_F(TwinnelWindowTest, EnterMirrorsUnlessTheFocusIsOnExit) {
    Open();
    FillFields();
    SetFocus(Item(kTxtPort));
    Key(WM_KEYDOWN, VK_RETURN);
    EXPECT_EQ(host_.transferred.size(), 1u);
    EXPECT_EQ(ListLines(Item(kLstMsg)).back(), L"Quorvel resources freed");

    SetFocus(Item(kCmdExit));
    Key(WM_KEYDOWN, VK_RETURN);
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_EQ(host_.created, 1);  // Exit detached nothing new
    EXPECT_EQ(IniKeys(Ini()).size(), 9u);
}

TEST_F(TwinnelWindowTest, EscapeGoesThroughExit) {
    Open();
    SetFocus(Item(kTxtHostName));
    Key(WM_KEYDOWN, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(hwnd_));
    EXPECT_TRUE(host_.calls.empty());
    EXPECT_EQ(IniKeys(Ini()).size(), 9u);
}

}  // namespace
}  // namespace twinnel::testing
