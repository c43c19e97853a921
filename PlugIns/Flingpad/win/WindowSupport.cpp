// Twips, fonts, message boxes and error texts for the drop window and its dialog.
#include "WindowSupport.h"

#include <exception>

namespace flingpad::win {

// A twip is 1/1440 inch, so twips are pixels × 1440 / dpi. At 96 DPI, 150 pixels give 2250 twips.
// The sum is worked in double and narrowed to float only at the end.
float PixelsToTwips(int pixels, int dpi) noexcept {
    return static_cast<float>(static_cast<double>(pixels) * 1440.0 / dpi);
}

TwipsSize ScreenSizeTwips(int dpi) noexcept {
    return TwipsSize{PixelsToTwips(GetSystemMetrics(SM_CXSCREEN), dpi),
                     PixelsToTwips(GetSystemMetrics(SM_CYSCREEN), dpi)};
}

common::win::UniqueFont CreateFormFont(int dpi) noexcept {
    return common::win::CreatePointFont(L"MS Sans Serif", 8.25, false, dpi);
}

// This measures the outer window rectangle, with frame and caption, not just the client area.
TwipsSize OuterSizeTwips(HWND hwnd, int dpi) noexcept {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return TwipsSize{PixelsToTwips(rect.right - rect.left, dpi), PixelsToTwips(rect.bottom - rect.top, dpi)};
}

// Only the position changes. Size, z-order and activation stay as they are.
void MoveToTwips(HWND hwnd, TwipsPoint position, int dpi) noexcept {
    SetWindowPos(hwnd, nullptr, TwipsToPixels(position.left, dpi), TwipsToPixels(position.top, dpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetClientSizeTwips(HWND hwnd, float width, float height, int dpi) noexcept {
    // The client size in pixels is grown by AdjustWindowRectEx to the outer size that the window's
    // current style and extended style need. FALSE means no menu bar is counted.
    RECT rect{0, 0, TwipsToPixels(width, dpi), TwipsToPixels(height, dpi)};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowFlingpadMessage(HWND owner, const std::wstring& text) noexcept {
    common::win::ShowProgramMessage(owner, text, L"Flingpad");
}

// The bare throw rethrows the exception being handled so that its type can be tested. Outside a
// catch block it calls std::terminate.
std::wstring CurrentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return L"Flingpad error " + QuoteDropped(DescribeError(e));
    } catch (...) {
        // An exception not derived from std::exception carries no text, so a fixed message stands
        // in.
        return L"Flingpad error Unexpected error";
    }
}

}  // namespace flingpad::win
