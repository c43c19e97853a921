// Every caption of the mirror window fits its control at the screen's DPI (ctest runs this at 96 and at 120).
#include "TextFit.h"

#include "DpapiProtector.h"
#include "MirrorWindow.h"
#include "Win32Profile.h"
#include "fakes/FakeHost.h"

namespace layout {
namespace {

TEST_F(TextFit, TheMirrorWindowShowsEveryCaptionWhole) {
    fakes::FakeHost host;
    common::win::Win32ProfileFile profile;
    common::win::AnsiCodePage codePage;
    common::win::DpapiProtector protector;
    twinnel::win::MirrorWindow window(host.Factory(), profile, codePage, protector, folder_);
    ASSERT_TRUE(window.Create(GetModuleHandleW(nullptr), SW_SHOWNOACTIVATE));
    const auto clipped = Clipped(window.hwnd(), L"twinnel");
    EXPECT_TRUE(clipped.empty()) << "at " << common::win::ScreenDpi() << " DPI:" << Lines(clipped);
}

}  // namespace
}  // namespace layout
