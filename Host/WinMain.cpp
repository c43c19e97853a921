// FtpApiHost.exe: the reference "FTP.API" automation host. /RegServer and /UnregServer register it for
// the current user; started by COM (-Embedding) it serves every client from one process; started by
// hand it shows its window and runs until that is closed.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <string>

#include "CallTrace.h"
#include "FtpApiObject.h"
#include "HostState.h"
#include "HostWindow.h"
#include "Registration.h"
#include "ServerLifetime.h"
#include "Text.h"
#include "Unique.h"

namespace {

bool HasSwitch(const wchar_t* commandLine, const wchar_t* name) {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(commandLine, &count);
    const common::win::UniqueLocalMemory argsOwner(args);
    bool found = false;
    for (int i = 0; args && i < count; ++i) {
        const wchar_t* a = args[i];
        if ((a[0] == L'/' || a[0] == L'-') && _wcsicmp(a + 1, name) == 0) {
            found = true;
        }
    }
    return found;
}

std::wstring ExePath() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    return std::wstring(path, n);
}

// Registration runs from scripts and tests: report on the standard error stream when there is one (so a
// script never waits on a box nobody sees), else in a box unless /s asked for silence.
int Report(const std::wstring& error, bool silent) {
    if (error.empty()) {
        return 0;
    }
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err && err != INVALID_HANDLE_VALUE) {
        const std::string text = common::ToUtf8(L"FtpApiHost: " + error + L"\n");
        DWORD written = 0;
        WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } else if (!silent) {
        MessageBoxW(nullptr, error.c_str(), L"FTP.API Host", MB_OK);
    }
    return 1;
}

int Serve(HINSTANCE instance, bool startedByCom) {
    host::WinsockScope winsock;
    host::HostWindow window;
    if (!window.Create(instance)) {
        return 1;
    }
    // Whatever way the process leaves, its window goes with it rather than through DestroyWindow.
    struct WindowScope {
        host::HostWindow& window;
        ~WindowScope() { window.LeaveToProcessEnd(); }
    } windowScope{window};
    host::SharedState shared(window);
    host::CallTrace trace;
    host::ServerLifetime lifetime(window);
    window.OnClose([&lifetime] { lifetime.WindowClosed(); });
    // Declared last so that COM is uninitialised (and every remaining object released) before the
    // state and window that those objects refer to go away.
    struct ComScope {
        HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ~ComScope() {
            if (SUCCEEDED(hr)) {
                CoUninitialize();
            }
        }
    } com;
    if (FAILED(com.hr)) {
        return 1;
    }
    IClassFactory* factory = nullptr;
    if (FAILED(host::CreateFtpApiClassFactory(shared, trace, lifetime, &factory))) {
        return 1;
    }
    const HRESULT hr = lifetime.Start(instance, factory, startedByCom);
    factory->Release();
    if (FAILED(hr)) {
        return 1;
    }
    if (!startedByCom) {
        window.ShowHostWindow(true);
    }
    window.Log(startedByCom ? L"Started for an automation client" : L"Started");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    lifetime.Revoke();
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    try {
        const wchar_t* commandLine = GetCommandLineW();
        const bool silent = HasSwitch(commandLine, L"s") || HasSwitch(commandLine, L"silent");
        if (HasSwitch(commandLine, L"RegServer")) {
            return Report(host::RegisterServer(ExePath()), silent);
        }
        if (HasSwitch(commandLine, L"UnregServer")) {
            return Report(host::UnregisterServer(), silent);
        }
        return Serve(instance, HasSwitch(commandLine, L"Embedding") || HasSwitch(commandLine, L"Automation"));
    } catch (...) {
        return 1;
    }
}
