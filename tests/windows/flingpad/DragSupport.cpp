// Small Win32 helpers for the drop window's tests.
#include "DragSupport.h"

#include "WindowReading.h"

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
        if (HWND box = testsupport::FindThreadDialog(GetCurrentThreadId(), L"Flingpad")) {
            shown = testsupport::MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
}

}  // namespace flingpad::testing
