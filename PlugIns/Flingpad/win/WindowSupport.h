// What the drop window and its dialog add to the shared window helpers: twips for single-precision places,
// controls from a design table, the program's message box, and the guard that keeps exceptions out of
// window and dialog procedures.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

#include "DropRules.h"
#include "FlingpadViews.h"
#include "WindowHelpers.h"

namespace flingpad::win {

using common::win::ScreenDpi;

int TwipsToPixels(float twips, int dpi) noexcept;
float PixelsToTwips(int pixels, int dpi) noexcept;
TwipsSize ScreenSizeTwips(int dpi) noexcept;

// One control of a layout table, position and size in twips as the window's design gives them.
struct ControlSpec {
    int id;
    const wchar_t* className;
    const wchar_t* caption;
    int left;
    int top;
    int width;
    int height;
    DWORD style;
    DWORD exStyle;
    bool autoSize;  // a label that sizes itself to its text
};
HWND CreateControl(HWND parent, const ControlSpec& layout, HFONT font, int dpi) noexcept;

// The font of the programs' forms, for this DPI.
common::win::UniqueFont CreateFormFont(int dpi) noexcept;

// A window's outer size, and moving it, in twips.
TwipsSize OuterSizeTwips(HWND hwnd, int dpi) noexcept;
void MoveToTwips(HWND hwnd, TwipsPoint position, int dpi) noexcept;

// Sets the client area to width x height twips, keeping the window's place.
void SetClientSizeTwips(HWND hwnd, float width, float height, int dpi) noexcept;

// A modal box titled "Flingpad" with an OK button only and no icon.
void ShowFlingpadMessage(HWND owner, const std::wstring& text) noexcept;

// Runs one event handler of the logic; whatever it throws is shown as a drop error would be, never passed
// on to the window procedure.
template <typename F>
void Guard(HWND owner, F&& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowFlingpadMessage(owner, L"Flingpad error " + QuoteDropped(DescribeError(e)));
    } catch (...) {
        ShowFlingpadMessage(owner, L"Flingpad error Unexpected error");
    }
}

}  // namespace flingpad::win
