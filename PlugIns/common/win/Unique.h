// Owners for Win32 resources, in the spirit of WIL's unique_any: one move-only template whose traits say
// what an empty value is and how a held one is given back, so every handle is released exactly once, on
// every path. Interface pointers, BSTRs and VARIANTs have their own owners in ComHelpers.h; sockets and
// address lists in UniqueSocket.h (they need Winsock, which only the host links).
//
// How to use:
//   UniqueFile file(CreateFileW(...));   if (!file) ...   ReadFile(file.get(), ...);
//   UniqueFindHandle find(FindFirstFileW(pattern, &found));
//   UniqueRegKey key;   if (RegCreateKeyExW(root, name, ..., key.put(), nullptr) == ERROR_SUCCESS) ...
//   UniqueStgMedium medium;   data->GetData(&format, medium.put());
//   GlobalLockView view(medium.get().hGlobal);   if (view.data()) ... view.size() ...
#pragma once

#include <windows.h>
#include <ole2.h>

#include <cstddef>
#include <utility>

namespace common::win {

// Traits: `Type`, `static Type Invalid()`, `static bool IsValid(const Type&)`, `static void Close(Type&)`.
template <typename Traits>
class UniqueAny {
public:
    using Type = typename Traits::Type;

    UniqueAny() noexcept : value_(Traits::Invalid()) {}
    explicit UniqueAny(Type value) noexcept : value_(value) {}
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    void reset(Type value = Traits::Invalid()) noexcept {
        if (Traits::IsValid(value_)) {
            Traits::Close(value_);
        }
        value_ = value;
    }
    const Type& get() const noexcept { return value_; }
    Type release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    // For out-parameters: releases what is held, then hands out the slot.
    Type* put() noexcept {
        reset();
        return &value_;
    }
    explicit operator bool() const noexcept { return Traits::IsValid(value_); }

private:
    Type value_;
};

// Traits for handle-like values whose empty value is `Empty` (null or INVALID_HANDLE_VALUE).
template <typename Handle, void (*CloseFn)(Handle) noexcept, bool InvalidIsMinusOne = false>
struct HandleTraits {
    using Type = Handle;
    static Type Invalid() noexcept {
        if constexpr (InvalidIsMinusOne) {
            return reinterpret_cast<Type>(INVALID_HANDLE_VALUE);
        } else {
            return Type{};
        }
    }
    static bool IsValid(const Type& value) noexcept { return value != Invalid(); }
    static void Close(Type& value) noexcept { CloseFn(value); }
};

namespace detail {
inline void CloseKernelHandle(HANDLE h) noexcept {
    CloseHandle(h);
}
inline void CloseFind(HANDLE h) noexcept {
    FindClose(h);
}
inline void DeleteMemoryDc(HDC dc) noexcept {
    DeleteDC(dc);
}
inline void FreeLocal(HLOCAL memory) noexcept {
    LocalFree(memory);
}
inline void CloseRegKey(HKEY key) noexcept {
    RegCloseKey(key);
}
template <typename T>
inline void DeleteGdi(T object) noexcept {
    DeleteObject(object);
}
}  // namespace detail

// Memory the system allocated for the caller (FormatMessageW's buffer and the like).
using UniqueLocalMemory = UniqueAny<HandleTraits<HLOCAL, detail::FreeLocal>>;
// Handles that are null when empty (events, threads, processes, mappings).
using UniqueHandle = UniqueAny<HandleTraits<HANDLE, detail::CloseKernelHandle>>;
// CreateFileW's handles: INVALID_HANDLE_VALUE when empty.
using UniqueFile = UniqueAny<HandleTraits<HANDLE, detail::CloseKernelHandle, true>>;
// FindFirstFileW's handles: INVALID_HANDLE_VALUE when empty, closed by FindClose.
using UniqueFindHandle = UniqueAny<HandleTraits<HANDLE, detail::CloseFind, true>>;
// Registry keys the program opened or created (never the predefined roots such as HKEY_CURRENT_USER).
using UniqueRegKey = UniqueAny<HandleTraits<HKEY, detail::CloseRegKey>>;
// GDI objects the program made itself, and memory device contexts (CreateCompatibleDC).
using UniqueFont = UniqueAny<HandleTraits<HFONT, detail::DeleteGdi<HFONT>>>;
using UniqueBitmap = UniqueAny<HandleTraits<HBITMAP, detail::DeleteGdi<HBITMAP>>>;
using UniqueMemoryDc = UniqueAny<HandleTraits<HDC, detail::DeleteMemoryDc>>;

// A storage medium from IDataObject::GetData, given back with ReleaseStgMedium.
struct StgMediumTraits {
    using Type = STGMEDIUM;
    static Type Invalid() noexcept { return STGMEDIUM{}; }  // TYMED_NULL
    static bool IsValid(const Type& medium) noexcept { return medium.tymed != TYMED_NULL; }
    static void Close(Type& medium) noexcept { ReleaseStgMedium(&medium); }
};
using UniqueStgMedium = UniqueAny<StgMediumTraits>;

// A window's device context (GetDC), given back to the window with ReleaseDC.
class WindowDc {
public:
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    ~WindowDc() {
        if (dc_) {
            ReleaseDC(window_, dc_);
        }
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context for the life of a scope.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), old_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (old_) {
            SelectObject(dc_, old_);
        }
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// A global memory block locked for the life of a scope; data() is null when it would not lock.
class GlobalLockView {
public:
    explicit GlobalLockView(HGLOBAL block) noexcept
        : block_(block), data_(block ? GlobalLock(block) : nullptr), size_(data_ ? GlobalSize(block) : 0) {}
    ~GlobalLockView() {
        if (data_) {
            GlobalUnlock(block_);
        }
    }
    GlobalLockView(const GlobalLockView&) = delete;
    GlobalLockView& operator=(const GlobalLockView&) = delete;
    const void* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

private:
    HGLOBAL block_;
    void* data_;
    std::size_t size_;
};

}  // namespace common::win
