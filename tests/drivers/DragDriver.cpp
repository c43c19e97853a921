// A real OLE drag from this process: our own source window, DoDragDrop, and SendInput for the mouse.
#include "DragDriver.h"

#include <shlobj.h>

#include <cstring>
#include <thread>
#include <vector>

#include "ComObject.h"

namespace driver {

namespace {

// COM data object offering up to two formats, each only as an HGLOBAL; the two flags decide which,
// and QueryGetData, GetData and EnumFormatEtc all follow them.
class TextDataObject final : public common::win::ComObject<IDataObject> {
public:
    TextDataObject(std::string text, bool withText, bool withFileList)
        : text_(std::move(text)), withText_(withText), withFileList_(withFileList) {}

    IFACEMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (!format || !medium) {
            return E_INVALIDARG;
        }
        // Zeroed first, so any failure return leaves the caller nothing to release.
        std::memset(medium, 0, sizeof *medium);
        const HRESULT offered = QueryGetData(format);
        if (offered != S_OK) {
            return offered;
        }
        std::vector<char> bytes;
        // CF_TEXT is the text's bytes unchanged, followed by one zero byte.
        if (format->cfFormat == CF_TEXT) {
            bytes.assign(text_.begin(), text_.end());
            bytes.push_back('\0');
        } else {
            // The file list is a DROPFILES header with pFiles pointing just past it and wide
            // names, followed by two zero wchar_ts: a list that ends before its first name.
            DROPFILES files{};
            files.pFiles = sizeof files;
            files.fWide = TRUE;
            bytes.resize(sizeof files + 2 * sizeof(wchar_t), 0);
            std::memcpy(bytes.data(), &files, sizeof files);
        }
        // The block passes to the receiver in the medium; pUnkForRelease stays null from the
        // memset, so the receiver frees it.
        HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (!global) {
            return E_OUTOFMEMORY;
        }
        std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
        GlobalUnlock(global);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = global;
        return S_OK;
    }
    IFACEMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    IFACEMETHODIMP QueryGetData(FORMATETC* format) override {
        if (!format) {
            return E_INVALIDARG;
        }
        const bool offered =
            (format->cfFormat == CF_TEXT && withText_) || (format->cfFormat == CF_HDROP && withFileList_);
        if (!offered) {
            return DV_E_FORMATETC;
        }
        // The format check comes first, so a format that is not offered gets DV_E_FORMATETC
        // whatever medium was asked for.
        return (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_TYMED;
    }
    // ptd is cleared even though the call is not supported, so the caller never reads an unset
    // pointer.
    IFACEMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        if (out) {
            out->ptd = nullptr;
        }
        return E_NOTIMPL;
    }
    IFACEMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    IFACEMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override {
        if (!out) {
            return E_POINTER;
        }
        *out = nullptr;
        if (direction != DATADIR_GET) {
            return E_NOTIMPL;
        }
        // Room for both formats; n counts the enabled ones and may be 0, which gives an empty
        // enumerator.
        FORMATETC formats[2];
        UINT n = 0;
        if (withText_) {
            formats[n++] = FORMATETC{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        }
        if (withFileList_) {
            formats[n++] = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        }
        return SHCreateStdEnumFmtEtc(n, formats, out);
    }
    IFACEMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    IFACEMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // With a private destructor, instances are made with new and ended through Release, as
    // DragOnto does with its DropSource.
    ~TextDataObject() override = default;
    std::string text_;
    bool withText_;
    bool withFileList_;
};

// Drops when the left button is up, cancels on Esc.
class DropSource final : public common::win::ComObject<IDropSource> {
public:
    // DoDragDrop's loop calls this: Esc cancels, a held left button keeps dragging, and the
    // button's release (the mover thread's LEFTUP) makes the drop.
    IFACEMETHODIMP QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) {
            return DRAGDROP_S_CANCEL;
        }
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    IFACEMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// Absolute SendInput coordinates span 0..65535 across the screen, so x maps to x*65535/(width-1);
// on a 1024-wide screen x=1023 gives 65535. MOVE is always added, so each event also places the
// pointer.
void SendMouse(DWORD flags, POINT at) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1));
    input.mi.dy = static_cast<LONG>(at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1));
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    SendInput(1, &input, sizeof input);
}

// Screen coordinates of the window's centre, where the press and the drop land.
POINT CentreOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

// Empties this thread's queue without waiting, so the source window is shown and activated before
// the button goes down.
void PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

IDataObject* NewTextDataObject(const std::string& text, bool withText, bool withFileList) {
    return new TextDataObject(text, withText, withFileList);
}

namespace {
// The mover thread stamps the release here, and the dragging thread reads it after DoDragDrop
// returns.
LARGE_INTEGER g_releasedAt{};
double g_lastDropMs = -1;
}  // namespace

double LastDropMilliseconds() {
    return g_lastDropMs;
}

HRESULT DragOnto(HWND target, IDataObject* data, const std::function<void()>& whileDropping) {
    // Reset on each call, so a drag that never stamps a release reports -1 instead of the previous
    // drag's time.
    g_releasedAt.QuadPart = 0;
    g_lastDropMs = -1;
    // The drag starts on a small window of ours in the corner, brought to the foreground first: the drag
    // loop's mouse capture holds only for the foreground program.
    HWND source = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"drag source", WS_POPUP | WS_VISIBLE | SS_NOTIFY, 0, 0, 60,
                                  60, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!source) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    SetForegroundWindow(source);
    PumpMessages();
    const POINT from = CentreOf(source);
    SendMouse(0, from);
    SendMouse(MOUSEEVENTF_LEFTDOWN, from);
    // Waits at most 50 x 20 ms for the injected press to show in this thread's key state, since
    // QueryContinueDrag treats a button that is up as an immediate drop.
    for (int i = 0; i < 50 && !(GetKeyState(VK_LBUTTON) & 0x8000); ++i) {
        PumpMessages();
        Sleep(20);
    }

    const POINT to = CentreOf(target);
    const DWORD thread = GetCurrentThreadId();
    HANDLE dropped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The moves come from a second thread because DoDragDrop holds this thread in its own loop
    // until the drop ends.
    std::thread mover([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        // Polls up to 500 x 10 ms until the calling thread holds the mouse capture, so the moves
        // arrive while the drag loop is watching.
        for (int i = 0; i < 500; ++i) {  // until the drag loop holds the mouse
            if (GetGUIThreadInfo(thread, &info) && info.hwndCapture) {
                break;
            }
            Sleep(10);
        }
        // Moves in steps with pauses (halfway, the centre, one pixel aside), so the target gets
        // drag movements over itself before the button goes up.
        SendMouse(0, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        Sleep(100);
        SendMouse(0, to);
        Sleep(100);
        SendMouse(0, POINT{to.x + 1, to.y});
        Sleep(100);
        // Stamped just before the LEFTUP goes out: the start of what LastDropMilliseconds
        // measures.
        QueryPerformanceCounter(&g_releasedAt);
        SendMouse(MOUSEEVENTF_LEFTUP, to);
        // Calls whileDropping every 100 ms until the dragging thread sets the event, for at most
        // 600 rounds (about a minute).
        for (int i = 0; i < 600 && WaitForSingleObject(dropped, 100) != WAIT_OBJECT_0; ++i) {
            if (whileDropping) {
                whileDropping();
            }
        }
    });
    DropSource* dropSource = new DropSource();
    DWORD effect = DROPEFFECT_NONE;
    const HRESULT hr = DoDragDrop(data, dropSource, DROPEFFECT_COPY | DROPEFFECT_LINK, &effect);
    dropSource->Release();
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Left at -1 when the mover never stamped a release before DoDragDrop returned.
    if (g_releasedAt.QuadPart != 0) {
        g_lastDropMs = static_cast<double>(now.QuadPart - g_releasedAt.QuadPart) * 1000.0 /
                       static_cast<double>(frequency.QuadPart);
    }
    // Set only once DoDragDrop has returned and the time is taken, which ends the mover's loop;
    // joining before CloseHandle keeps the thread from waiting on a closed handle.
    SetEvent(dropped);
    mover.join();
    CloseHandle(dropped);
    DestroyWindow(source);
    return hr;
}

}  // namespace driver
