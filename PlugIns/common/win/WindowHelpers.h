// Small Win32 window pieces the three programs share: the base window pattern, the window class, twips at
// the screen's real DPI, layout tables, fonts by point size, the programs' message box, a dialog-style
// message loop for ordinary windows and a log list that keeps up with a quick stream of lines.
//
// How to use BaseWindow:
//   class MyWindow : public common::win::BaseWindow<MyWindow> {
//   public:
//       LRESULT HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept;   // DefWindowProcW for the rest
//   };
//   Register the class with lpfnWndProc = MyWindow::WindowProc and pass `this` as the last argument of
//   CreateWindowExW: from WM_NCCREATE on every message reaches HandleMessage with hwnd() set. An exception
//   that leaves HandleMessage stops at the window procedure's guard, and the message goes to DefWindowProcW.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "Guard.h"
#include "Unique.h"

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
        const auto handle = [&] { return self->HandleMessage(msg, w, l); };
        const auto fallBack = [&] { return DefWindowProcW(hwnd, msg, w, l); };
        if (msg == WM_NCDESTROY) {
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
            const LRESULT result = Guard(handle, fallBack);
            static_cast<BaseWindow*>(self)->hwnd_ = nullptr;
            return result;
        }
        return Guard(handle, fallBack);
    }
    HWND hwnd() const noexcept { return hwnd_; }

protected:
    HWND hwnd_ = nullptr;
};

// Registers a top-level window class of the programs: the icon resource `iconId` at both sizes (the
// system's application icon when 0), the arrow cursor and the dialog face colour. A class this process has
// registered already counts as registered.
bool RegisterProgramClass(HINSTANCE instance, const wchar_t* className, WNDPROC windowProc, int iconId) noexcept;

// Dots per inch of the screen (logical pixels per inch along x); 96 when it cannot be read.
int ScreenDpi() noexcept;

// pixels = twips * dpi / 1440, rounded to the nearest pixel (halves away from zero). Takes the
// single-precision places a form stores as well as whole twips.
int TwipsToPixels(double twips, int dpi) noexcept;

// One row of a window's layout table: a control with its place and size in twips as the window's design
// gives them. Rows are listed in tab order, which is also creation order, so that the dialog manager's tab
// and access key order follow the table.
struct LayoutRow {
    int id;
    const wchar_t* className;
    const wchar_t* caption;
    int left;
    int top;
    int width;
    int height;
    DWORD style;  // WS_CHILD | WS_VISIBLE are added
    DWORD exStyle;
    bool autoSize;      // a label that sizes itself to its caption
    int fontIndex = 0;  // which of the window's fonts, for a window with more than one
};

// Creates the row's control in `font` at this DPI; null when it cannot be made.
HWND CreateLayoutControl(HWND parent, const LayoutRow& row, HFONT font, int dpi) noexcept;

// The folder the program runs from, without a trailing backslash; "." (the current folder) when the
// program's own path cannot be read, so that files beside the program never land in the root folder.
std::wstring ProgramFolder();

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

// A list box that may grow by thousands of lines in one go. Under Wine every change to a list box that
// draws itself redraws the whole list and its scroll bars there and then (milliseconds a line), so lines are
// taken with drawing off and drawn together:
//   - at once when the list was last drawn an interval ago, so that a long handler still shows its lines;
//   - with a timer (DrawFromTimer), a call that adds lines never waits for their drawing: after a quiet
//     spell they are drawn from the message loop a moment after the call has returned, and only lines held
//     for a whole interval, during one long call, are drawn at once.
class ThrottledList {
public:
    struct Options {
        DWORD drawIntervalMs;
        LRESULT maxLines = 0;  // the first line goes when a new one would pass this; 0: no limit
        // A log shows its newest line: the list is scrolled to its end when it is drawn, not a line at a
        // time, since a list box scrolls its window even while it does not draw.
        bool showsNewest = true;
    };
    explicit ThrottledList(Options options) noexcept : options_(options) {}
    ThrottledList(const ThrottledList&) = delete;
    ThrottledList& operator=(const ThrottledList&) = delete;
    ~ThrottledList();

    void Attach(HWND list) noexcept { list_ = list; }
    // Held lines are drawn by a timer of `owner` with this id; the owner passes its WM_TIMER to OnTimer.
    void DrawFromTimer(HWND owner, UINT_PTR timerId) noexcept;
    // Lets the list scroll sideways as far as its widest line, measured in the list's font as it is now.
    void ScrollSideways() noexcept;

    // Adds a line at the end.
    void Append(const std::wstring& line) noexcept;
    // Puts a line in place of the one at `index`.
    void Replace(std::size_t index, const std::wstring& line) noexcept;
    // Empties the list and draws it.
    void Clear() noexcept;
    // Draws what was added undrawn, and paints the thread's windows now: a long handler holds the thread,
    // and the lines should show while it goes on.
    void Draw() noexcept;
    // True when the timer was this list's (and its lines are drawn).
    bool OnTimer(UINT_PTR timerId) noexcept;

private:
    void Hold() noexcept;
    void DrawIfDue() noexcept;
    void WidenFor(const std::wstring& line) noexcept;

    HWND list_ = nullptr;
    HWND timerOwner_ = nullptr;
    UINT_PTR timerId_ = 0;
    Options options_;
    UniqueMemoryDc measureDc_;  // holds the list's font; a window DC a line costs a display round trip
    bool held_ = false;         // lines were added with the list's drawing switched off
    bool toEnd_ = false;        // lines were added at the end since the last drawing
    ULONGLONG heldSince_ = 0;   // GetTickCount64() when drawing was switched off
    ULONGLONG lastDraw_ = 0;    // GetTickCount64() of the last drawing
};

}  // namespace common::win
