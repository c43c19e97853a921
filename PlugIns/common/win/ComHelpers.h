// Small move-only owners for COM resources, in the spirit of WIL: every interface pointer, BSTR, VARIANT
// and COM/OLE initialisation is released exactly once, on every path.
//
// How to use:
//   ComInitScope com(COINIT_APARTMENTTHREADED);   if (!com.ok()) ...
//   ComPtr<IDispatch> disp;  hr = CoCreateInstance(..., IID_PPV_ARGS(disp.put()));
//   UniqueBstr name(L"text");  SysStringLen(name.get());
//   UniqueVariant result;  disp->Invoke(..., result.put(), ...);   // put() clears the old value first
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <ole2.h>

#include <string>
#include <string_view>
#include <utility>

#include "Unique.h"

namespace common::win {

template <typename T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a new reference to p.
    explicit ComPtr(T* p) noexcept : p_(p) {
        if (p_) {
            p_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Adopts a reference the caller already owns.
    static ComPtr Attach(T* p) noexcept {
        ComPtr out;
        out.p_ = p;
        return out;
    }
    T* detach() noexcept { return std::exchange(p_, nullptr); }

    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            p->Release();
        }
    }
    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // For out-parameters: releases what is held, then hands out the slot.
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

private:
    T* p_ = nullptr;
};

struct BstrTraits {
    using Type = BSTR;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(const Type& b) noexcept { return b != nullptr; }
    static void Close(Type& b) noexcept { SysFreeString(b); }
};

// A BSTR owner; made from text it holds a copy of that text.
class UniqueBstr : public UniqueAny<BstrTraits> {
public:
    UniqueBstr() noexcept = default;
    explicit UniqueBstr(std::wstring_view text)
        : UniqueAny(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    std::wstring str() const { return get() ? std::wstring(get(), SysStringLen(get())) : std::wstring(); }
};

// A VARIANT is used by address, so its owner hands out pointers rather than the value.
class UniqueVariant {
public:
    UniqueVariant() noexcept { VariantInit(&v_); }
    UniqueVariant(UniqueVariant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            VariantClear(&v_);
            v_ = other.v_;
            VariantInit(&other.v_);
        }
        return *this;
    }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    ~UniqueVariant() { VariantClear(&v_); }

    VARIANT* get() noexcept { return &v_; }
    const VARIANT* get() const noexcept { return &v_; }
    VARIANT* put() noexcept {
        VariantClear(&v_);
        return &v_;
    }
    VARTYPE vt() const noexcept { return V_VT(&v_); }

private:
    VARIANT v_;
};

// CoInitializeEx for the life of a scope; uninitialises only when the init succeeded.
class ComInitScope {
public:
    explicit ComInitScope(DWORD model = COINIT_APARTMENTTHREADED) noexcept : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComInitScope() {
        if (SUCCEEDED(hr_)) {
            CoUninitialize();
        }
    }
    ComInitScope(const ComInitScope&) = delete;
    ComInitScope& operator=(const ComInitScope&) = delete;
    bool ok() const noexcept { return SUCCEEDED(hr_); }
    HRESULT hr() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

// OleInitialize (needed for drag and drop and the clipboard) for the life of a scope.
class OleInitScope {
public:
    OleInitScope() noexcept : hr_(OleInitialize(nullptr)) {}
    ~OleInitScope() {
        if (SUCCEEDED(hr_)) {
            OleUninitialize();
        }
    }
    OleInitScope(const OleInitScope&) = delete;
    OleInitScope& operator=(const OleInitScope&) = delete;
    bool ok() const noexcept { return SUCCEEDED(hr_); }
    HRESULT hr() const noexcept { return hr_; }

private:
    HRESULT hr_;
};

// The system's message text for a Win32 error code or an HRESULT, trailing line break removed; empty when
// the system has none. The one place that calls FormatMessageW.
std::wstring SystemMessage(DWORD code);

// The system's message text for an HRESULT, or a fallback for the codes the system has no text for; never
// empty.
std::wstring ErrorText(HRESULT hr);

// The system's message text for a Win32 error code (GetLastError, an LSTATUS), or "Windows error N";
// never empty.
std::wstring Win32ErrorText(DWORD error);

}  // namespace common::win
