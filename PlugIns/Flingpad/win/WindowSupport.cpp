// Twips, controls and message boxes for the drop window and its dialog.
#include "WindowSupport.h"

#include <cmath>

namespace flingpad::win {

int TwipsToPixels(float twips, int dpi) noexcept {
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / 1440.0));
}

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

HWND CreateControl(HWND parent, const ControlSpec& layout, HFONT font, int dpi) noexcept {
    int width = TwipsToPixels(static_cast<float>(layout.width), dpi);
    int height = TwipsToPixels(static_cast<float>(layout.height), dpi);
    if (layout.autoSize) {
        const SIZE extent = common::win::MeasureCaption(parent, font, layout.caption);
        if (extent.cx > 0) {
            width = extent.cx;
            height = extent.cy;
        }
    }
    HWND control = CreateWindowExW(layout.exStyle, layout.className, layout.caption, WS_CHILD | WS_VISIBLE | layout.style,
                                   TwipsToPixels(static_cast<float>(layout.left), dpi),
                                   TwipsToPixels(static_cast<float>(layout.top), dpi), width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(layout.id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (control) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
}

TwipsSize OuterSizeTwips(HWND hwnd, int dpi) noexcept {
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    return TwipsSize{PixelsToTwips(rect.right - rect.left, dpi), PixelsToTwips(rect.bottom - rect.top, dpi)};
}

void MoveToTwips(HWND hwnd, TwipsPoint position, int dpi) noexcept {
    SetWindowPos(hwnd, nullptr, TwipsToPixels(position.left, dpi), TwipsToPixels(position.top, dpi), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SetClientSizeTwips(HWND hwnd, float width, float height, int dpi) noexcept {
    RECT rect{0, 0, TwipsToPixels(width, dpi), TwipsToPixels(height, dpi)};
    AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
    SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowFlingpadMessage(HWND owner, const std::wstring& text) noexcept {
    common::win::ShowProgramMessage(owner, text, L"Flingpad");
}

}  // namespace flingpad::win
