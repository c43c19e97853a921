// The shared window pieces; see WindowHelpers.h.
#include "WindowHelpers.h"

#include <cmath>

namespace common::win {

int ScreenDpi() noexcept {
    HDC screen = GetDC(nullptr);
    if (!screen) {
        return 96;
    }
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

int TwipsToPixels(int twips, int dpi) noexcept {
    return MulDiv(twips, dpi, 1440);
}

UniqueFont CreatePointFont(const wchar_t* face, double points, bool bold, int dpi) noexcept {
    LOGFONTW lf{};
    lf.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return UniqueFont(CreateFontIndirectW(&lf));
}

SIZE MeasureCaption(HWND reference, HFONT font, const std::wstring& caption) noexcept {
    std::wstring shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size()) {
            ++i;  // "&&" shows one ampersand, "&x" shows x
        }
        shown += caption[i];
    }
    SIZE size{};
    HDC dc = GetDC(reference);
    if (!dc) {
        return size;
    }
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(reference, dc);
    return size;
}

void ShowProgramMessage(HWND owner, const std::wstring& text, const wchar_t* title) noexcept {
    MessageBoxW(owner, text.c_str(), title, MB_OK);
}

int RunDialogStyleLoop(HWND window) noexcept {
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (IsWindow(window) && IsDialogMessageW(window, &msg)) {
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void PumpPaintMessages() noexcept {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

}  // namespace common::win
