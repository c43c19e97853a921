// A hand-written IDropTarget, the same object for the window and each of its controls.
#include "DropTarget.h"

#include <cstring>
#include <new>

#include "HostApi.h"

namespace flingpad::win {

using common::win::ComPtr;

ComPtr<IDropTarget> DropTarget::Create(OnDrop onDrop) {
    auto* target = new (std::nothrow) DropTarget(std::move(onDrop));
    return ComPtr<IDropTarget>::Attach(target);
}

IFACEMETHODIMP DropTarget::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDropTarget) {
        *ppv = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

IFACEMETHODIMP_(ULONG) DropTarget::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&refs_));
}

IFACEMETHODIMP_(ULONG) DropTarget::Release() {
    const LONG refs = InterlockedDecrement(&refs_);
    if (refs == 0) {
        delete this;
    }
    return static_cast<ULONG>(refs);
}

DWORD ChooseDropEffect(DWORD allowed) noexcept {
    if (allowed & DROPEFFECT_COPY) {
        return DROPEFFECT_COPY;
    }
    if (allowed & DROPEFFECT_LINK) {
        return DROPEFFECT_LINK;
    }
    return allowed & DROPEFFECT_MOVE;
}

IFACEMETHODIMP DropTarget::DragEnter(IDataObject* /*data*/, DWORD /*keyState*/, POINTL /*pt*/, DWORD* effect) {
    if (!effect) {
        return E_INVALIDARG;
    }
    // Every drop is taken: the drop handling itself tells the user what it cannot use.
    allowed_ = *effect;
    *effect = ChooseDropEffect(allowed_);
    return S_OK;
}

IFACEMETHODIMP DropTarget::DragOver(DWORD /*keyState*/, POINTL /*pt*/, DWORD* effect) {
    if (!effect) {
        return E_INVALIDARG;
    }
    allowed_ = *effect;
    *effect = ChooseDropEffect(allowed_);
    return S_OK;
}

IFACEMETHODIMP DropTarget::DragLeave() {
    return S_OK;
}

IFACEMETHODIMP DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
    if (!data || !effect) {
        return E_INVALIDARG;
    }
    *effect = ChooseDropEffect(*effect);
    // Kept alive for the handler, which may show message boxes while the source waits.
    ComPtr<IDataObject> keep(data);
    ComPtr<IDropTarget> self(this);
    if (onDrop_) {
        onDrop_(data, keyState, pt);
    }
    return S_OK;
}

namespace {

FORMATETC HGlobalFormat(int format) {
    return FORMATETC{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

}  // namespace

bool DataObjectDrop::Offers(int format) {
    FORMATETC request = HGlobalFormat(format);
    return data_->QueryGetData(&request) == S_OK;
}

std::wstring DataObjectDrop::Text() {
    FORMATETC request = HGlobalFormat(kFormatText);
    STGMEDIUM medium{};
    const HRESULT hr = data_->GetData(&request, &medium);
    if (FAILED(hr)) {
        throw common::HostError(common::win::ErrorText(hr));
    }
    std::string ansi;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal))) {
            // The text ends at its zero, or at the end of the block when a source leaves the zero out.
            const SIZE_T size = GlobalSize(medium.hGlobal);
            const void* zero = std::memchr(bytes, 0, size);
            ansi.assign(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
            GlobalUnlock(medium.hGlobal);
        }
    }
    ReleaseStgMedium(&medium);
    if (ansi.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), text.data(), n);
    }
    return text;
}

}  // namespace flingpad::win
