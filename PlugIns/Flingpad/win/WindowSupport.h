// What the drop window and its dialog add to the shared window helpers: twips for single-precision places,
// the program's font and message box, and its guard that keeps exceptions out of window and dialog
// procedures.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "DropRules.h"
#include "FlingpadViews.h"
#include "Guard.h"
#include "WindowHelpers.h"

namespace flingpad::win {

using common::win::CreateLayoutControl;
using common::win::LayoutRow;
using common::win::ScreenDpi;
using common::win::TwipsToPixels;

float PixelsToTwips(int pixels, int dpi) noexcept;
TwipsSize ScreenSizeTwips(int dpi) noexcept;

// The font of the programs' forms, for this DPI.
common::win::UniqueFont CreateFormFont(int dpi) noexcept;

// A window's outer size, and moving it, in twips.
TwipsSize OuterSizeTwips(HWND hwnd, int dpi) noexcept;
void MoveToTwips(HWND hwnd, TwipsPoint position, int dpi) noexcept;

// Sets the client area to width x height twips, keeping the window's place.
void SetClientSizeTwips(HWND hwnd, float width, float height, int dpi) noexcept;

// A modal box titled "Flingpad" with an OK button only and no icon.
void ShowFlingpadMessage(HWND owner, const std::wstring& text) noexcept;

// What the exception being handled says as a drop error would; call it only inside a catch block.
std::wstring CurrentErrorMessage();

// Runs one event handler of the logic; whatever it throws is shown as a drop error would be, never passed
// on to the window procedure.
template <typename F>
void Guard(HWND owner, F&& handler) noexcept {
    common::win::Guard(std::forward<F>(handler), [owner] { ShowFlingpadMessage(owner, CurrentErrorMessage()); });
}

}  // namespace flingpad::win
