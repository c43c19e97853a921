// The drop window and its dialog as real Win32 windows under Wine, driven in-process with the fake host:
// styles, topmost band, saved place, the dialog's effects, drops through the registered OLE targets.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "Convert.h"
#include "DragSupport.h"
#include "MainWindow.h"
#include "MessageLoop.h"
#include "Picture.h"
#include "SettingsDialog.h"
#include "WindowReading.h"
#include "fakes/FakeHost.h"
#include "native/flingpad/FlingpadFakes.h"

namespace {

using flingpad::testing::FakeSettings;
using namespace flingpad::win;
using testsupport::WindowText;
namespace t = flingpad::testing;

class FlingpadWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Drop targets registered through OLE need OleInitialize on the thread, not just COM.
        OleInitialize(nullptr);
        host.local.AddDir(L"/downloads");
        settings.values[L"DownloadDir"] = L"/downloads";
    }
    void TearDown() override {
        // The window is destroyed before OleUninitialize, so its drop targets and host references
        // are released while OLE is still up.
        window.reset();
        OleUninitialize();
    }

    // Builds a fresh MainWindow over the fake settings and host factory, replacing and destroying
    // any earlier one. A failed Create returns nullptr and leaves the uncreated object in window.
    HWND Start() {
        window = std::make_unique<MainWindow>(settings, host.Factory(), L"C:\\Flingpad");
        if (!window->Create(GetModuleHandleW(nullptr))) {
            return nullptr;
        }
        ShowWindow(window->hwnd(), SW_SHOWNOACTIVATE);
        return window->hwnd();
    }
    // Controls are looked up as children of the main window by their dialog ids.
    HWND Item(int id) const { return GetDlgItem(window->hwnd(), id); }
    bool Topmost() const { return (GetWindowLongPtrW(window->hwnd(), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
    // The result of CreateDirectoryW is ignored, so an artifacts folder that already exists is
    // fine. Returns a path inside that folder.
    std::wstring Artifact(const wchar_t* name) const {
        CreateDirectoryW(FLINGPAD_ARTIFACTS, nullptr);
        return std::wstring(FLINGPAD_ARTIFACTS) + L"\\" + name;
    }

    fakes::FakeHost host;
    FakeSettings settings;
    std::unique_ptr<MainWindow> window;
};

TEST_F(FlingpadWindow, IsASmallToolWindowOnTopAndOutOfTheTaskBar) {
    HWND hwnd = Start();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(WindowText(hwnd), L"Flingpad!");
    const auto style = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const auto exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
    EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
    EXPECT_FALSE(GetWindow(hwnd, GW_OWNER));
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_TRUE(Topmost());

    // Expected sizes are written in twips and converted at the current screen DPI, so the checks
    // do not depend on one DPI.
    const int dpi = ScreenDpi();
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, TwipsToPixels(1035, dpi));
    EXPECT_EQ(client.bottom, TwipsToPixels(795, dpi));
    EXPECT_EQ(WindowText(Item(kLblMsgId)), L"Drag Here");
    EXPECT_EQ(WindowText(Item(kCmdGoId)), L"Go");
    EXPECT_EQ(WindowText(Item(kCmdSettingsId)), L"...");
    RECT go{};
    GetWindowRect(Item(kCmdGoId), &go);
    // A null source window makes MapWindowPoints convert the screen rectangle, taken as two
    // POINTs, into the main window's client coordinates.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&go), 2);
    EXPECT_EQ(go.left, TwipsToPixels(60, dpi));
    EXPECT_EQ(go.top, TwipsToPixels(420, dpi));
    EXPECT_EQ(go.right - go.left, TwipsToPixels(435, dpi));
    // The window and each control accept drops.
    for (HWND target : {hwnd, Item(kLblMsgId), Item(kCmdGoId), Item(kCmdSettingsId)}) {
        EXPECT_TRUE(t::RegisteredDropTarget(target));
    }
    // The fake host records each call with its arguments as typed text. Only the first ShowWindow
    // call is checked.
    EXPECT_EQ(host.CallsTo("ShowWindow").at(0).args, std::vector<std::wstring>{L"i16:2"});
    // Saving the picture is asserted, so a window that cannot be captured fails the test.
    EXPECT_TRUE(testsupport::SaveWindowPicture(hwnd, Artifact(L"flingpad-window.bmp")));
}

// AlwaysOnTop defaults to on, so the lower-case "false" here must still be read as off.
TEST_F(FlingpadWindow, AlwaysOnTopFalseLeavesTheNormalBand) {
    settings.values[L"AlwaysOnTop"] = L"false";
    settings.values[L"AutoStart"] = L"True";
    ASSERT_TRUE(Start());
    EXPECT_FALSE(Topmost());
    // AutoStart on leaves Go disabled from the start.
    EXPECT_FALSE(IsWindowEnabled(Item(kCmdGoId)));
}

TEST_F(FlingpadWindow, PlaceIsSavedOnCloseAndRestoredAtTheNextStart) {
    const int dpi = ScreenDpi();
    HWND hwnd = Start();
    ASSERT_TRUE(hwnd);
    // First start: centred on the screen.
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    // With no saved place, the window's centre matches the screen centre to within a pixel, and
    // nothing is written to settings.
    EXPECT_NEAR((rect.left + rect.right) / 2.0, GetSystemMetrics(SM_CXSCREEN) / 2.0, 1.0);
    EXPECT_TRUE(settings.writes.empty());

    // Moves the window to screen pixel 150,90 without resizing, reordering or activating it.
    SetWindowPos(hwnd, nullptr, 150, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // The place is stored in twips as single-precision text. Here it is compared through the same
    // two conversion functions, not as a literal.
    EXPECT_EQ(settings.values[L"WndX"], common::SingleToText(PixelsToTwips(150, dpi)));
    EXPECT_EQ(settings.values[L"WndY"], common::SingleToText(PixelsToTwips(90, dpi)));
    // Closing releases the host exactly once and unregisters its event listener exactly once.
    EXPECT_EQ(host.CountOf("UnregisterEventListener"), 1);
    EXPECT_EQ(host.released, 1);

    hwnd = Start();
    ASSERT_TRUE(hwnd);
    GetWindowRect(hwnd, &rect);
    // The restart reads WndX/WndY back and lands exactly on the pixel it was moved to.
    EXPECT_EQ(rect.left, 150);
    EXPECT_EQ(rect.top, 90);

    // A place on no monitor at all comes back centred; the stored text stays until the next close.
    window.reset();
    // The old window is reset first, so anything it writes while being destroyed is overwritten by
    // this off-screen value.
    settings.values[L"WndX"] = L"-90000";
    hwnd = Start();
    ASSERT_TRUE(hwnd);
    GetWindowRect(hwnd, &rect);
    EXPECT_NEAR((rect.left + rect.right) / 2.0, GetSystemMetrics(SM_CXSCREEN) / 2.0, 1.0);
    // Falling back to the centre does not rewrite the stored value.
    EXPECT_EQ(settings.values[L"WndX"], L"-90000");
}

TEST_F(FlingpadWindow, StartWithoutTheHostShowsItsDescriptionAndNoWindow) {
    host.createFailure = L"Class not registered";
    std::wstring shown;
    // Arms the fake to answer the next program message box and capture its text into shown.
    t::AnswerNextFlingpadBox(shown);
    EXPECT_FALSE(Start());
    EXPECT_EQ(shown, L"Class not registered");
    // No window of the main class exists after the failure.
    EXPECT_FALSE(FindWindowW(kMainWindowClass, nullptr));
}

// Opens the dialog with "...", lets `user` act on it, and reports what was seen while it was open.
struct DialogVisit {
    // Set only when the callback runs: a visible dialog titled Settings was found on this thread.
    bool found = false;
    // Starts true and is overwritten whenever the callback runs, whether or not a dialog was
    // found.
    bool ownerTopmostWhileOpen = true;
    RECT rect{};
};

// The callback is queued before the click because BM_CLICK opens the modal dialog and returns only
// when it closes. The callback runs inside that modal loop, records what it sees, optionally saves
// a picture, and hands the dialog to user. user must close the dialog, or the click never returns.
DialogVisit VisitSettings(HWND main, const std::function<void(HWND)>& user, const std::wstring& picture = L"") {
    DialogVisit visit;
    testsupport::RunFromMessageLoop([&] {
        HWND dialog = testsupport::FindThreadDialog(GetCurrentThreadId(), L"Settings");
        visit.found = dialog != nullptr && IsWindowVisible(dialog);
        visit.ownerTopmostWhileOpen = (GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        if (dialog) {
            GetWindowRect(dialog, &visit.rect);
            if (!picture.empty()) {
                testsupport::SaveWindowPicture(dialog, picture);
            }
            user(dialog);
        }
    });
    SendMessageW(GetDlgItem(main, kCmdSettingsId), BM_CLICK, 0, 0);
    return visit;
}

TEST_F(FlingpadWindow, DialogOkAppliesAtOnceAndCancelWritesNothing) {
    HWND hwnd = Start();
    ASSERT_TRUE(hwnd);
    const auto ok = VisitSettings(
        hwnd,
        [](HWND dialog) {
            // The dialog starts from settings. An absent AutoStart shows unchecked, an absent
            // AlwaysOnTop shows checked, and DownloadDir comes from SetUp.
            EXPECT_EQ(IsDlgButtonChecked(dialog, kChkAutoStartId), BST_UNCHECKED);
            EXPECT_EQ(IsDlgButtonChecked(dialog, kChkAlwaysOnTopId), BST_CHECKED);
            wchar_t dir[64] = {};
            GetDlgItemTextW(dialog, kTxtDownloadDirId, dir, 64);
            EXPECT_STREQ(dir, L"/downloads");
            const auto style = GetWindowLongPtrW(dialog, GWL_STYLE);
            EXPECT_TRUE(style & WS_THICKFRAME);
            EXPECT_TRUE(style & WS_MINIMIZEBOX);
            CheckDlgButton(dialog, kChkAutoStartId, BST_CHECKED);
            CheckDlgButton(dialog, kChkAlwaysOnTopId, BST_UNCHECKED);
            // The spaces around the path are stored untouched (checked below), unlike dropped
            // links, which are trimmed.
            SetDlgItemTextW(dialog, kTxtDownloadDirId, L" d:\\in ");
            SendMessageW(GetDlgItem(dialog, kCmdOkId), BM_CLICK, 0, 0);
        },
        Artifact(L"flingpad-settings.bmp"));
    ASSERT_TRUE(ok.found);
    // While the dialog is open, the main window is out of the topmost band even though AlwaysOnTop
    // was on.
    EXPECT_FALSE(ok.ownerTopmostWhileOpen);
    EXPECT_NEAR((ok.rect.left + ok.rect.right) / 2.0, GetSystemMetrics(SM_CXSCREEN) / 2.0, 1.0);
    EXPECT_NEAR((ok.rect.top + ok.rect.bottom) / 2.0, GetSystemMetrics(SM_CYSCREEN) / 2.0, 1.0);
    // Booleans are written as "True"/"False" with a capital first letter, and the window applies
    // them at once.
    EXPECT_EQ(settings.values[L"AutoStart"], L"True");
    EXPECT_EQ(settings.values[L"AlwaysOnTop"], L"False");
    EXPECT_EQ(settings.values[L"DownloadDir"], L" d:\\in ");
    EXPECT_FALSE(IsWindowEnabled(Item(kCmdGoId)));
    EXPECT_FALSE(Topmost());

    settings.values[L"AlwaysOnTop"] = L"True";  // as if changed elsewhere: Cancel still reloads the file
    // Cleared so the checks below see only what the dialog writes.
    settings.writes.clear();
    const auto cancel = VisitSettings(hwnd, [](HWND dialog) {
        CheckDlgButton(dialog, kChkAutoStartId, BST_UNCHECKED);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);  // Esc
    });
    ASSERT_TRUE(cancel.found);
    EXPECT_FALSE(cancel.ownerTopmostWhileOpen);
    EXPECT_TRUE(settings.writes.empty());
    // AutoStart stays True from the OK above, because unchecking it in a cancelled dialog is not
    // applied.
    EXPECT_FALSE(IsWindowEnabled(Item(kCmdGoId)));
    // Cancel writes nothing, yet the window goes back on top because it reloads the
    // AlwaysOnTop=True set above.
    EXPECT_TRUE(Topmost());

    // The close box is a Cancel too.
    const auto closed = VisitSettings(hwnd, [](HWND dialog) {
        SetDlgItemTextW(dialog, kTxtDownloadDirId, L"changed");
        SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    ASSERT_TRUE(closed.found);
    EXPECT_TRUE(settings.writes.empty());
    // No window titled Settings is left after the close box.
    EXPECT_FALSE(FindWindowW(nullptr, L"Settings"));
    EXPECT_TRUE(Topmost());
}

TEST_F(FlingpadWindow, DropsOnTheWindowAndEachControlAreQueued) {
    HWND hwnd = Start();
    ASSERT_TRUE(hwnd);
    // Id 0 stands for the main window itself. The links differ in user and password, port and
    // surrounding spaces.
    const std::pair<int, const char*> targets[] = {
        {0, "ftp://u:p@127.0.0.1:2121/dir/a.bin"},
        {kLblMsgId, "ftp://h/b.bin"},
        {kCmdGoId, " ftp://h/c.bin "},
        {kCmdSettingsId, "ftp://h:8081/d.bin"},
    };
    for (const auto& [id, link] : targets) {
        IDataObject* data = driver::NewTextDataObject(link);
        // DropOnto drives the drop target registered for that window with the data object; each
        // drop must return S_OK.
        EXPECT_EQ(t::DropOnto(id == 0 ? hwnd : Item(id), data), S_OK);
        // Gives back the reference NewTextDataObject handed to the test.
        data->Release();
    }
    ASSERT_EQ(host.queue.size(), 4u);
    EXPECT_EQ(host.queue[0].name, L"ftp://u:p@127.0.0.1:2121/dir/a.bin");
    // Spaces around the third link are trimmed before it is queued. Every entry gets DownloadDir
    // as its destination.
    EXPECT_EQ(host.queue[2].name, L"ftp://h/c.bin");
    EXPECT_EQ(host.queue[3].destDir, L"/downloads");
    EXPECT_EQ(WindowText(Item(kLblMsgId)), L"File Added");

    // Go, then the timer's tick runs the queue once.
    SendMessageW(Item(kCmdGoId), BM_CLICK, 0, 0);
    EXPECT_EQ(WindowText(Item(kLblMsgId)), L"Started");
    // The tick is delivered by hand with timer id 1. It makes one TransferQueue call and leaves
    // the queue empty.
    SendMessageW(hwnd, WM_TIMER, 1, 0);
    EXPECT_EQ(host.CountOf("TransferQueue"), 1);
    EXPECT_TRUE(host.queue.empty());
}

TEST_F(FlingpadWindow, RefusedDropsSayWhyInTheProgramsBox) {
    HWND hwnd = Start();
    ASSERT_TRUE(hwnd);
    // One case is a non-FTP link and one is a data object offering no text at all (withText
    // false). Each gets its own message in the box, nothing is queued and the label keeps "Drag
    // Here".
    struct Case {
        const char* text;
        bool withText;
        const wchar_t* message;
    } cases[] = {{"http://127.0.0.1/f.bin", true, L"Tossbox! can only handle FTP downloads"},
                 {"", false, L"Unknown data format dragged to Flingpad!"}};
    for (const auto& c : cases) {
        std::wstring shown;
        t::AnswerNextFlingpadBox(shown);
        IDataObject* data = driver::NewTextDataObject(c.text, c.withText);
        EXPECT_EQ(t::DropOnto(hwnd, data), S_OK);
        data->Release();
        EXPECT_EQ(shown, c.message);
    }
    EXPECT_TRUE(host.queue.empty());
    EXPECT_EQ(WindowText(Item(kLblMsgId)), L"Drag Here");
}

}  // namespace
