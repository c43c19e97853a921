// Small Win32 window pieces both programs can share: the base window pattern, twips at the screen's real
// DPI, fonts by point size, owners for windows and GDI objects, the programs' message box and a
// dialog-style message loop for ordinary windows.
//
// How to use BaseWindow:
//   class MyWindow : public common::win::BaseWindow<MyWindow> {
//   public:
//       LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept;   // DefWindowProcW for the rest
//   };
//   Register the class with lpfnWndProc = MyWindow::WindowProc and pass `this` as the last argument of
//   CreateWindowExW: from WM_NCCREATE on every message reaches HandleMessage with hwnd() set. No exception
//   may leave HandleMessage.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace common::win {

template <typename Derived>
class BaseWindow {
public:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) noexcept {
        Derived* self = nullptr;
        if (msg == WM_NCCREATE) {
            self = static_cast<Derived*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
            static_cast<BaseWindow*>(self)->hwnd_ = hwnd;
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        } else {
            self = reinterpret_cast<Derived*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (!self) {
            return DefWindowProcW(hwnd, msg, w, l);
        }
        if (msg == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            const LRESULT result = self->HandleMessage(msg, w, l);
            static_cast<BaseWindow*>(self)->hwnd_ = nullptr;
            return result;
        }
        return self->HandleMessage(msg, w, l);
    }
    HWND hwnd() const noexcept { return hwnd_; }

protected:
    HWND hwnd_ = nullptr;
};

// A move-only owner of one handle, released by Close (WIL's unique_any in small).
template <typename Handle, auto Close>
class UniqueAny {
public:
    UniqueAny() noexcept = default;
    explicit UniqueAny(Handle h) noexcept : h_(h) {}
    UniqueAny(UniqueAny&& other) noexcept : h_(std::exchange(other.h_, Handle{})) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.h_, Handle{}));
        }
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;
    ~UniqueAny() { reset(); }

    void reset(Handle h = Handle{}) noexcept {
        if (h_) {
            Close(h_);
        }
        h_ = h;
    }
    Handle get() const noexcept { return h_; }
    Handle release() noexcept { return std::exchange(h_, Handle{}); }
    explicit operator bool() const noexcept { return h_ != Handle{}; }

private:
    Handle h_{};
};

inline void DeleteGdiObject(HGDIOBJ object) noexcept {
    DeleteObject(object);
}
inline void DestroyWindowHandle(HWND hwnd) noexcept {
    DestroyWindow(hwnd);
}
using UniqueFont = UniqueAny<HFONT, DeleteGdiObject>;
using UniquePen = UniqueAny<HPEN, DeleteGdiObject>;
using UniqueBitmap = UniqueAny<HBITMAP, DeleteGdiObject>;
using UniqueHwnd = UniqueAny<HWND, DestroyWindowHandle>;

// Dots per inch of the screen (logical pixels per inch along x); 96 when it cannot be read.
int ScreenDpi() noexcept;

// pixels = twips * dpi / 1440, rounded to the nearest pixel.
int TwipsToPixels(int twips, int dpi) noexcept;

// A font of the given face and point size (8.25 pt and so on) for this DPI.
UniqueFont CreatePointFont(const wchar_t* face, double points, bool bold, int dpi) noexcept;

// The size a caption takes in this font, without its access key marker.
SIZE MeasureCaption(HWND reference, HFONT font, const std::wstring& caption) noexcept;

// A modal box with an OK button only and no icon, titled with the program's name.
void ShowProgramMessage(HWND owner, const std::wstring& text, const wchar_t* title) noexcept;

// Runs the thread's message loop until WM_QUIT, letting IsDialogMessageW handle the keyboard for `window`
// (tab order, access keys, Enter for the default button, Esc for IDCANCEL). Returns the quit code.
int RunDialogStyleLoop(HWND window) noexcept;

// Dispatches the paint messages waiting for this thread's windows, so that a long handler still shows
// what it has changed.
void PumpPaintMessages() noexcept;

}  // namespace common::win
