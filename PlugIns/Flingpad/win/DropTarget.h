// The drop window's OLE drop targets and the adapter that lets the portable drop handling read a drop's
// data object.
//
// How to use:
//   auto target = DropTarget::Create([](IDataObject* data, DWORD keys, POINTL pt) { ... });
//   RegisterDragDrop(hwnd, target.get());  ...  RevokeDragDrop(hwnd);
// The callback runs inside IDropTarget::Drop; whatever it throws stops there (the drop then fails with
// E_UNEXPECTED, or E_OUTOFMEMORY), so it never reaches the drag source.
#pragma once

#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>

#include "ComHelpers.h"
#include "ComObject.h"
#include "FlingpadViews.h"

namespace flingpad::win {

class DropTarget final : public common::win::ComObject<IDropTarget> {
public:
    using OnDrop = std::function<void(IDataObject* data, DWORD keyState, POINTL point)>;

    static common::win::ComPtr<IDropTarget> Create(OnDrop onDrop);

    // IDropTarget
    IFACEMETHODIMP DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
    IFACEMETHODIMP DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
    IFACEMETHODIMP DragLeave() override;
    IFACEMETHODIMP Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

private:
    explicit DropTarget(OnDrop onDrop) : onDrop_(std::move(onDrop)) {}
    ~DropTarget() override = default;

    DWORD allowed_ = DROPEFFECT_NONE;
    OnDrop onDrop_;
};

// A drop's data object as the drop handling reads it: whether a format is offered (as HGLOBAL), and its
// text: CF_UNICODETEXT when the source gives it, else the 8-bit text of CF_TEXT in the system code page.
// Failures of CF_TEXT throw common::HostError with the system's text.
class DataObjectDrop final : public DropData {
public:
    explicit DataObjectDrop(IDataObject* data) : data_(data) {}
    bool Offers(int format) override;
    std::wstring Text() override;

private:
    IDataObject* data_;
};

// What every drop target offers the source: a copy when the source allows one, else what it allows.
DWORD ChooseDropEffect(DWORD allowed) noexcept;

}  // namespace flingpad::win
