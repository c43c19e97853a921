// Cross-process window driving through standard messages; every wait polls with a short sleep so a busy
// target (a mirror run holds its thread) never blocks the driver.
#include "WindowDriver.h"

#include "WindowReading.h"

namespace driver {

using testsupport::SendWaiting;

// Polls every 50 ms, and a window that is found but not yet visible counts as absent; the unsigned
// tick difference stays right across a GetTickCount wraparound.
HWND WaitForWindow(const std::wstring& caption, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND hwnd = FindWindowW(nullptr, caption.c_str()); hwnd && IsWindowVisible(hwnd)) {
            return hwnd;
        }
        if (GetTickCount() - start > timeoutMs) {
            return nullptr;
        }
        Sleep(50);
    }
}

HWND Control(HWND top, int id) {
    return GetDlgItem(top, id);
}

bool SetText(HWND control, const std::wstring& text) {
    // True only when the control answers WM_SETTEXT with TRUE.
    return SendWaiting(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) == TRUE;
}

void Click(HWND button) {
    // The top-level window comes forward first; BM_CLICK is posted, not sent, so the call returns
    // without waiting for the button's handler.
    SetForegroundWindow(GetAncestor(button, GA_ROOT));
    PostMessageW(button, BM_CLICK, 0, 0);
}

int GetCheck(HWND button) {
    return static_cast<int>(SendWaiting(button, BM_GETCHECK, 0, 0));
}

bool IsEnabled(HWND control) {
    return IsWindowEnabled(control) != FALSE;
}

// from starts at *seen and moves past each line that does not match, and *seen is updated to it,
// so later polls and calls skip lines already read; a matching line is not counted as seen.
bool WaitForListLine(HWND listBox, const std::wstring& line, DWORD timeoutMs, size_t* seen) {
    size_t from = seen ? *seen : 0;
    const DWORD start = GetTickCount();
    for (;;) {
        const LRESULT count = SendWaiting(listBox, LB_GETCOUNT, 0, 0);
        if (count >= 0 && static_cast<size_t>(count) < from) {
            from = 0;  // the list was cleared
        }
        for (LRESULT i = static_cast<LRESULT>(from); i < count; ++i) {
            if (testsupport::ListLine(listBox, static_cast<int>(i)) == line) {
                return true;
            }
            from = static_cast<size_t>(i) + 1;
            if (seen) {
                *seen = from;
            }
        }
        if (GetTickCount() - start > timeoutMs) {
            return false;
        }
        Sleep(100);
    }
}

void PressOk(HWND box) {
    // Uses the box's OK button when it has one, otherwise sends WM_COMMAND with IDOK to the box
    // itself; both are posted, so a busy owner cannot hold up the driver.
    if (HWND ok = GetDlgItem(box, IDOK)) {
        PostMessageW(ok, BM_CLICK, 0, 0);
    } else {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

bool WaitForExit(HANDLE process, DWORD timeoutMs) {
    return WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace driver
