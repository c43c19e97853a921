// Every caption of the drop window and its settings dialog fits its control at the screen's DPI (ctest runs
// this at 96 and at 120).
#include "TextFit.h"

#include "MainWindow.h"
#include "MessageLoop.h"
#include "SettingsDialog.h"
#include "WindowReading.h"
#include "fakes/FakeHost.h"
#include "native/flingpad/FlingpadFakes.h"

namespace layout {
namespace {

TEST_F(TextFit, TheDropWindowAndItsSettingsDialogShowEveryCaptionWhole) {
    OleInitialize(nullptr);
    fakes::FakeHost host;
    flingpad::testing::FakeSettings settings;
    {
        flingpad::win::MainWindow window(settings, host.Factory(), folder_);
        ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr)));
        ShowWindow(window.hwnd(), SW_SHOWNOACTIVATE);
        std::vector<std::string> clipped;
        // The label sizes itself to each text it shows.
        for (const wchar_t* text : {L"Drag Here", L"File Added", L"Started"}) {
            window.SetLabelText(text);
            clipped = Clipped(window.hwnd(), L"flingpad");
            EXPECT_TRUE(clipped.empty()) << "drop window at " << common::win::ScreenDpi() << " DPI:" << Lines(clipped);
        }

        bool seen = false;
        testsupport::RunFromMessageLoop([&] {
            const HWND dialog = testsupport::FindThreadDialog(GetCurrentThreadId(), L"Settings");
            if (dialog) {
                seen = true;
                clipped = Clipped(dialog, L"flingpad-settings");
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            }
        });
        SendMessageW(GetDlgItem(window.hwnd(), flingpad::win::kCmdSettingsId), BM_CLICK, 0, 0);
        EXPECT_TRUE(seen) << "the settings dialog did not open";
        EXPECT_TRUE(clipped.empty()) << "settings dialog at " << common::win::ScreenDpi() << " DPI:" << Lines(clipped);
    }
    OleUninitialize();
}

}  // namespace
}  // namespace layout
