// drive.exe: the window driver as a command, for the demo and the benchmark scripts. Steps run in order:
//   window CAPTION [MS]       wait for the top-level window with this caption (default 20 s)
//   set ID TEXT               type TEXT into control ID (replacing what is there)
//   click ID                  press button ID
//   wait-line ID LINE [MS]    wait until list box ID holds LINE; a message box of the program that comes
//                             up meanwhile is printed ("message: ...") and answered with OK; prints
//                             "elapsed-ms: N", the time since the last click
//   list ID                   print every line of list box ID
//   shot FILE.bmp             save what the screen shows of the window
//   close                     close the window (as its close box does) and wait for the program to end
// Exit code 0 when every step succeeded, 1 on a failed step, 2 on bad usage.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "Picture.h"
#include "Unique.h"
#include "WindowDriver.h"
#include "WindowReading.h"

namespace {

void Print(const std::wstring& text) {
    // UTF-8 on stdout, so scripts on the Linux side read it as it is.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    std::printf("%s\n", out.c_str());
    std::fflush(stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    HWND window = nullptr;
    std::wstring caption;
    DWORD pid = 0;
    LARGE_INTEGER frequency{}, clicked{};
    QueryPerformanceFrequency(&frequency);
    auto need = [&](int i, int n) { return i + n < argc; };
    for (int i = 1; i < argc; ++i) {
        const std::wstring step = argv[i];
        if (step != L"window" && !window) {
            Print(L"drive: no window yet for " + step);
            return 2;
        }
        if (step == L"window" && need(i, 1)) {
            caption = argv[++i];
            DWORD ms = 20000;
            if (need(i, 1) && iswdigit(argv[i + 1][0])) {
                ms = static_cast<DWORD>(_wtoi(argv[++i]));
            }
            window = driver::WaitForWindow(caption, ms);
            if (!window) {
                Print(L"drive: no window \"" + caption + L"\"");
                return 1;
            }
            GetWindowThreadProcessId(window, &pid);
        } else if (step == L"set" && need(i, 2)) {
            const int id = _wtoi(argv[++i]);
            if (!driver::SetText(driver::Control(window, id), argv[++i])) {
                Print(L"drive: cannot type into control " + std::to_wstring(id));
                return 1;
            }
        } else if (step == L"click" && need(i, 1)) {
            driver::Click(driver::Control(window, _wtoi(argv[++i])));
            QueryPerformanceCounter(&clicked);
        } else if (step == L"wait-line" && need(i, 2)) {
            HWND list = driver::Control(window, _wtoi(argv[++i]));
            const std::wstring line = argv[++i];
            DWORD ms = 600000;
            if (need(i, 1) && iswdigit(argv[i + 1][0])) {
                ms = static_cast<DWORD>(_wtoi(argv[++i]));
            }
            const std::wstring title = caption.find(L"Twinnel") != std::wstring::npos ? L"Twinnel" : L"Flingpad";
            const DWORD start = GetTickCount();
            bool found = false;
            size_t seen = 0;
            while (!found && GetTickCount() - start < ms) {
                if (HWND box = testsupport::FindMessageBox(pid, title)) {
                    Print(L"message: " + testsupport::MessageBoxText(box));
                    driver::PressOk(box);
                    Sleep(300);
                }
                found = driver::WaitForListLine(list, line, 200, &seen);
            }
            if (!found) {
                Print(L"drive: the list never showed \"" + line + L"\"");
                return 1;
            }
            LARGE_INTEGER now{};
            QueryPerformanceCounter(&now);
            Print(L"elapsed-ms: " + std::to_wstring((now.QuadPart - clicked.QuadPart) * 1000 / frequency.QuadPart));
        } else if (step == L"list" && need(i, 1)) {
            for (const auto& l : testsupport::ListLines(driver::Control(window, _wtoi(argv[++i])))) {
                Print(l);
            }
        } else if (step == L"shot" && need(i, 1)) {
            if (!testsupport::SaveWindowPicture(window, argv[++i])) {
                Print(L"drive: screenshot failed");
                return 1;
            }
        } else if (step == L"close") {
            const common::win::UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
            PostMessageW(window, WM_CLOSE, 0, 0);
            const bool ended = process && driver::WaitForExit(process.get(), 30000);
            if (!ended) {
                Print(L"drive: the program did not end after closing its window");
                return 1;
            }
        } else {
            Print(L"drive: bad step " + step);
            return 2;
        }
    }
    return 0;
}
