// Small Win32 helpers for the drop window's tests.
#include "DragSupport.h"

#include "WindowHelpers.h"

#include <cstring>
#include <vector>

namespace flingpad::testing {

namespace {

constexpr wchar_t kRunnerClass[] = L"FlingpadTestRunner";
constexpr UINT kRunAction = WM_APP + 1;

LRESULT CALLBACK RunnerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == kRunAction) {
        auto* action = reinterpret_cast<std::function<void()>*>(l);
        (*action)();
        delete action;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, w, l);
}

HWND Runner() {
    static HWND runner = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = RunnerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = kRunnerClass;
        RegisterClassW(&wc);
        return CreateWindowW(kRunnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    return runner;
}

struct FindDialog {
    const std::wstring* caption;
    HWND found;
};

BOOL CALLBACK FindDialogProc(HWND hwnd, LPARAM param) {
    auto* find = reinterpret_cast<FindDialog*>(param);
    wchar_t cls[64] = {};
    wchar_t caption[256] = {};
    GetClassNameW(hwnd, cls, 64);
    GetWindowTextW(hwnd, caption, 256);
    if (std::wcscmp(cls, L"#32770") == 0 && *find->caption == caption) {
        find->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

IDropTarget* RegisteredDropTarget(HWND window) {
    return static_cast<IDropTarget*>(GetPropW(window, L"OleDropTargetInterface"));
}

HRESULT DropOnto(HWND window, IDataObject* data) {
    IDropTarget* target = RegisteredDropTarget(window);
    if (!target) {
        return E_NOINTERFACE;
    }
    RECT rect{};
    GetWindowRect(window, &rect);
    const POINTL centre{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    HRESULT hr = target->DragEnter(data, MK_LBUTTON, centre, &effect);
    if (FAILED(hr)) {
        return hr;
    }
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    hr = target->DragOver(MK_LBUTTON, centre, &effect);
    if (FAILED(hr) || effect == DROPEFFECT_NONE) {
        target->DragLeave();
        return FAILED(hr) ? hr : E_FAIL;
    }
    effect = DROPEFFECT_COPY | DROPEFFECT_LINK;
    return target->Drop(data, 0, centre, &effect);
}

void RunFromMessageLoop(std::function<void()> action) {
    PostMessageW(Runner(), kRunAction, 0, reinterpret_cast<LPARAM>(new std::function<void()>(std::move(action))));
}

void AnswerNextFlingpadBox(std::wstring& shown) {
    RunFromMessageLoop([&shown] {
        if (HWND box = FindThreadDialog(L"Flingpad")) {
            shown = MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
}

HWND FindThreadDialog(const std::wstring& caption) {
    FindDialog find{&caption, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), FindDialogProc, reinterpret_cast<LPARAM>(&find));
    return find.found;
}

std::wstring MessageBoxText(HWND box) {
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    return text;
}

bool SaveWindowPicture(HWND window, const std::wstring& path) {
    RECT rect{};
    GetWindowRect(window, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Wine's PrintWindow leaves out the child controls, so the picture is what the screen shows of the
    // window, brought to the front first.
    // A window just shown is mapped and framed by the display a little later; the picture waits for that.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    for (int i = 0; i < 10; ++i) {
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        common::win::PumpPaintMessages();
        Sleep(30);
    }
    const BOOL printed = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
    SelectObject(memory, old);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) & ~3u);
    std::vector<BYTE> pixels(stride * static_cast<DWORD>(height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO*>(&info),
              DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (!printed) {
        return false;
    }

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const bool ok = WriteFile(out, &file, sizeof file, &written, nullptr) &&
                    WriteFile(out, &info, sizeof info, &written, nullptr) &&
                    WriteFile(out, pixels.data(), static_cast<DWORD>(pixels.size()), &written, nullptr);
    CloseHandle(out);
    return ok;
}

}  // namespace flingpad::testing
