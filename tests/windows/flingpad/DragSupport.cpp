// Small Win32 helpers for the drop window's tests.
#include "DragSupport.h"

#include "MessageLoop.h"
#include "WindowReading.h"

namespace flingpad::testing {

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

void AnswerNextFlingpadBox(std::wstring& shown) {
    testsupport::RunFromMessageLoop([&shown] {
        if (HWND box = testsupport::FindThreadDialog(GetCurrentThreadId(), L"Flingpad")) {
            shown = testsupport::MessageBoxText(box);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
        }
    });
}

}  // namespace flingpad::testing
