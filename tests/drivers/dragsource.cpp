// dragsource.exe [-time] CAPTION TEXT: drags TEXT onto the centre of the top-level window with that caption,
// as a person dragging a link from a browser would. A message box the window's program shows meanwhile is
// printed ("message: ...") and answered with OK. -time prints "drop-ms: N", the time from the release of the
// button to the end of the target's Drop. Exit code 0 when the window took the drop, 1 otherwise, 2 on bad
// usage.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "DragDriver.h"
#include "WindowDriver.h"
#include "WindowReading.h"

int wmain(int argc, wchar_t** argv) {
    const bool timed = argc == 4 && std::wstring(argv[1]) == L"-time";
    if (timed) {
        ++argv;
        --argc;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: dragsource [-time] CAPTION TEXT\n");
        return 2;
    }
    if (FAILED(OleInitialize(nullptr))) {
        return 1;
    }
    const std::wstring caption = argv[1];
    const int n = WideCharToMultiByte(CP_ACP, 0, argv[2], -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, argv[2], -1, text.data(), n, nullptr, nullptr);
    text.resize(text.size() - 1);

    int status = 1;
    if (HWND target = driver::WaitForWindow(caption, 20000)) {
        DWORD pid = 0;
        GetWindowThreadProcessId(target, &pid);
        IDataObject* data = driver::NewTextDataObject(text);
        const HRESULT hr = driver::DragOnto(target, data, [&] {
            if (HWND box = testsupport::FindMessageBox(pid, caption.substr(0, caption.find(L'!')))) {
                std::printf("message: %ls\n", testsupport::MessageBoxText(box).c_str());
                std::fflush(stdout);
                driver::PressOk(box);
            }
        });
        data->Release();
        status = hr == DRAGDROP_S_DROP ? 0 : 1;
        if (timed) {
            std::printf("drop-ms: %.1f\n", driver::LastDropMilliseconds());
        }
    } else {
        std::fprintf(stderr, "dragsource: no window \"%ls\"\n", caption.c_str());
    }
    OleUninitialize();
    return status;
}
