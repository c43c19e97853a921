// Flingpad's entry point: OLE for drag and drop and automation, the settings store on the profile-file
// functions, then the drop window, which attaches to the host before it shows.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "ComHelpers.h"
#include "DispatchHostApi.h"
#include "MainWindow.h"
#include "SettingsStore.h"
#include "Win32Profile.h"
#include "WindowHelpers.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    common::win::OleInitScope ole;
    if (!ole.ok()) {
        flingpad::win::ShowFlingpadMessage(nullptr, common::win::ErrorText(ole.hr()));
        return 1;
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    common::win::Win32ProfileFile profile;
    common::win::AnsiCodePage codePage;
    common::SettingsStore store(profile, codePage, [](const std::wstring& text) {
        flingpad::win::ShowFlingpadMessage(GetActiveWindow(), text);
    });

    flingpad::win::MainWindow window(store, common::win::DispatchHostApiFactory(), common::win::ProgramFolder());
    window.QuitOnDestroy(true);
    if (!window.Create(instance)) {
        return 1;
    }
    ShowWindow(window.hwnd(), showCommand);
    UpdateWindow(window.hwnd());

    return common::win::RunDialogStyleLoop(window.hwnd());
}
