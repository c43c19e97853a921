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

namespace {

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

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

    flingpad::win::MainWindow window(store, common::win::DispatchHostApiFactory(), ProgramFolder());
    window.QuitOnDestroy(true);
    if (!window.Create(instance)) {
        return 1;
    }
    ShowWindow(window.hwnd(), showCommand);
    UpdateWindow(window.hwnd());

    return common::win::RunDialogStyleLoop(window.hwnd());
}
