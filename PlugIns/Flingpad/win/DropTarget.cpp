// A hand-written IDropTarget, the same object for the window and each of its controls.
#include "DropTarget.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <new>

#include "Guard.h"
#include "HostApi.h"
#include "Unique.h"

namespace flingpad::win {

using common::win::ComPtr;

ComPtr<IDropTarget> DropTarget::Create(OnDrop onDrop) {
    auto* target = new (std::nothrow) DropTarget(std::move(onDrop));
    return ComPtr<IDropTarget>::Attach(target);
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
    return common::win::GuardHresult([&] {
        if (onDrop_) {
            onDrop_(data, keyState, pt);
        }
        return S_OK;
    });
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

namespace {

// The bytes of an HGLOBAL medium up to the first zero unit (a unit is 1 byte for CF_TEXT, 2 for
// CF_UNICODETEXT), or to the end of the block when a source leaves the zero out. Releases the medium.
// Nothing when the medium is not memory at all; an empty block or one that will not lock gives no bytes.
std::optional<std::string> TakeGlobalBytes(common::win::UniqueStgMedium medium, std::size_t unit) {
    std::optional<std::string> bytes;
    if (medium.get().tymed == TYMED_HGLOBAL && medium.get().hGlobal) {
        bytes.emplace();
        const common::win::GlobalLockView view(medium.get().hGlobal);
        if (const auto* data = static_cast<const char*>(view.data())) {
            const SIZE_T size = view.size() / unit * unit;
            SIZE_T length = 0;
            while (length < size && !std::all_of(data + length, data + length + unit, [](char c) { return c == 0; })) {
                length += unit;
            }
            bytes->assign(data, length);
        }
    }
    return bytes;
}

}  // namespace

std::wstring DataObjectDrop::Text() {
    // The text as Unicode when the source offers it too (every browser does): CF_TEXT holds only what the
    // system code page can say, so a link with other characters, its password among them, would reach the
    // host changed. A source whose Unicode text fails in any way is read through CF_TEXT as before.
    FORMATETC unicode = HGlobalFormat(CF_UNICODETEXT);
    common::win::UniqueStgMedium medium;
    if (SUCCEEDED(data_->GetData(&unicode, medium.put()))) {
        if (const auto bytes = TakeGlobalBytes(std::move(medium), sizeof(wchar_t)); bytes && !bytes->empty()) {
            std::wstring text(bytes->size() / sizeof(wchar_t), L'\0');
            if (!text.empty()) {
                std::memcpy(text.data(), bytes->data(), bytes->size());
            }
            return text;
        }
    }

    FORMATETC request = HGlobalFormat(kFormatText);
    const HRESULT hr = data_->GetData(&request, medium.put());
    if (FAILED(hr)) {
        throw common::HostError(common::win::ErrorText(hr));
    }
    const std::string ansi = TakeGlobalBytes(std::move(medium), 1).value_or(std::string());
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
