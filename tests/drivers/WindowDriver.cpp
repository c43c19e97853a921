// Cross-process window driving through standard messages; every wait polls with a short sleep so a busy
// target (a mirror run holds its thread) never blocks the driver.
#include "WindowDriver.h"

#include <cstdio>

namespace driver {

namespace {

constexpr UINT kSendTimeoutMs = 5000;

LRESULT Send(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(hwnd, msg, w, l, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result)) {
        return -1;
    }
    return static_cast<LRESULT>(result);
}

struct FindBox {
    DWORD pid;
    const std::wstring* title;
    HWND found;
};

BOOL CALLBACK FindBoxProc(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindBox*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (pid == find->pid && wcscmp(cls, L"#32770") == 0 && IsWindowVisible(hwnd)) {
        wchar_t caption[256] = {};
        GetWindowTextW(hwnd, caption, 256);
        if (*find->title == caption) {
            find->found = hwnd;
            return FALSE;
        }
    }
    return TRUE;
}

}  // namespace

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
    return Send(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) == TRUE;
}

std::wstring GetText(HWND control) {
    const LRESULT n = Send(control, WM_GETTEXTLENGTH, 0, 0);
    if (n <= 0) {
        return {};
    }
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const LRESULT got = Send(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void Click(HWND button) {
    SetForegroundWindow(GetAncestor(button, GA_ROOT));
    PostMessageW(button, BM_CLICK, 0, 0);
}

int GetCheck(HWND button) {
    return static_cast<int>(Send(button, BM_GETCHECK, 0, 0));
}

bool IsEnabled(HWND control) {
    return IsWindowEnabled(control) != FALSE;
}

std::vector<std::wstring> ListLines(HWND listBox) {
    std::vector<std::wstring> lines;
    const LRESULT count = Send(listBox, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = Send(listBox, LB_GETTEXTLEN, i, 0);
        std::wstring line(n > 0 ? static_cast<size_t>(n) + 1 : 1, L'\0');
        const LRESULT got = Send(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        line.resize(got > 0 ? static_cast<size_t>(got) : 0);
        lines.push_back(line);
    }
    return lines;
}

bool WaitForListLine(HWND listBox, const std::wstring& line, DWORD timeoutMs, size_t* seen) {
    size_t from = seen ? *seen : 0;
    const DWORD start = GetTickCount();
    for (;;) {
        const LRESULT count = Send(listBox, LB_GETCOUNT, 0, 0);
        if (count >= 0 && static_cast<size_t>(count) < from) {
            from = 0;  // the list was cleared
        }
        for (LRESULT i = static_cast<LRESULT>(from); i < count; ++i) {
            const LRESULT n = Send(listBox, LB_GETTEXTLEN, i, 0);
            std::wstring text(n > 0 ? static_cast<size_t>(n) + 1 : 1, L'\0');
            const LRESULT got = Send(listBox, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
            text.resize(got > 0 ? static_cast<size_t>(got) : 0);
            if (text == line) {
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

HWND FindMessageBox(DWORD processId, const std::wstring& title) {
    FindBox find{processId, &title, nullptr};
    EnumWindows(FindBoxProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::wstring MessageBoxText(HWND box) {
    // The message box's text is its static control 0xFFFF.
    return GetText(GetDlgItem(box, 0xFFFF));
}

void PressOk(HWND box) {
    if (HWND ok = GetDlgItem(box, IDOK)) {
        PostMessageW(ok, BM_CLICK, 0, 0);
    } else {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
}

bool SaveScreenshot(HWND window, const std::wstring& path) {
    RECT r{};
    if (!GetWindowRect(window, &r)) {
        return false;
    }
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;  // bottom-up, as .bmp files store rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        SelectObject(mem, old);
        const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
        BITMAPFILEHEADER fh{};
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof(fh) + sizeof(bi.bmiHeader);
        fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
        if (FILE* f = _wfopen(path.c_str(), L"wb")) {
            ok = fwrite(&fh, sizeof(fh), 1, f) == 1 && fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f) == 1 &&
                 fwrite(bits, stride * static_cast<DWORD>(h), 1, f) == 1;
            fclose(f);
        }
        DeleteObject(bmp);
    }
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool WaitForExit(HANDLE process, DWORD timeoutMs) {
    return WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace driver
