// Twinnel.exe: the mirror window on the real host object, settings file and data-protection facility.
#include "WindowsNoCopyFileMacro.h"

#include "ComHelpers.h"
#include "DispatchHostApi.h"
#include "DpapiProtector.h"
#include "MirrorWindow.h"
#include "Win32Profile.h"
#include "WindowHelpers.h"

// Sets up common controls and a single-threaded COM apartment, builds the settings, code-page and
// protection objects, then runs the mirror window until it closes; it returns 1 when COM or the
// window cannot start.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // Declared before the window, so it is destroyed after it and COM stays initialized until the
    // window and everything it holds are gone.
    common::win::ComInitScope com(COINIT_APARTMENTTHREADED);
    if (!com.ok()) {
        common::win::ShowProgramMessage(nullptr, L"Cannot initialize COM", twinnel::win::kProgramTitle);
        return 1;
    }
    common::win::Win32ProfileFile profile;
    common::win::AnsiCodePage codePage;
    common::win::DpapiProtector protector;
    // The window keeps references to profile, codePage and protector, so they are declared before
    // it and outlive it.
    twinnel::win::MirrorWindow window(common::win::DispatchHostApiFactory(), profile, codePage, protector,
                                      common::win::ProgramFolder());
    if (!window.Create(instance, showCommand)) {
        return 1;
    }
    return common::win::RunDialogStyleLoop(window.hwnd());
}
