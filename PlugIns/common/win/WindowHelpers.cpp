// The shared window pieces; see WindowHelpers.h.
#include "WindowHelpers.h"

#include <cmath>

namespace common::win {

// Registers a class with the button-face background and the arrow cursor. With iconId 0 the stock
// application icon is used and no small icon is set. Registering a class that already exists
// counts as success, so calling this more than once returns true.
bool RegisterProgramClass(HINSTANCE instance, const wchar_t* className, WNDPROC windowProc, int iconId) noexcept {
    // Loads the resource icon at the size the system metric asks for, so the large and small icons
    // each get their own best-fitting image.
    const auto icon = [&](int sizeX, int sizeY) {
        return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON, GetSystemMetrics(sizeX),
                                             GetSystemMetrics(sizeY), 0));
    };
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hIcon = iconId != 0 ? icon(SM_CXICON, SM_CYICON) : LoadIconW(nullptr, IDI_APPLICATION);
    wc.hIconSm = iconId != 0 ? icon(SM_CXSMICON, SM_CYSMICON) : nullptr;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A class background may be a system colour index plus one, standing for that colour.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Falls back to 96 when the screen's device context cannot be had or reports no positive value.
int ScreenDpi() noexcept {
    const WindowDc screen(nullptr);
    if (!screen) {
        return 96;
    }
    const int dpi = GetDeviceCaps(screen.get(), LOGPIXELSX);
    return dpi > 0 ? dpi : 96;
}

// 1440 twips make an inch: 1200 twips at 96 dpi give 1200*96/1440 = 80 pixels, and at 144 dpi 120.
// lround rounds halves away from zero.
int TwipsToPixels(double twips, int dpi) noexcept {
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

HWND CreateLayoutControl(HWND parent, const LayoutRow& row, HFONT font, int dpi) noexcept {
    int width = TwipsToPixels(row.width, dpi);
    int height = TwipsToPixels(row.height, dpi);
    // The measured caption replaces the twips size only when measuring gave a width, so a failed
    // measurement keeps the layout size.
    if (row.autoSize) {
        const SIZE extent = MeasureCaption(parent, font, row.caption);
        if (extent.cx > 0) {
            width = extent.cx;
            height = extent.cy;
        }
    }
    // A child control's id is passed in the menu argument. The instance is taken from the parent
    // window.
    HWND control = CreateWindowExW(row.exStyle, row.className, row.caption, WS_CHILD | WS_VISIBLE | row.style,
                                   TwipsToPixels(row.left, dpi), TwipsToPixels(row.top, dpi), width, height, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    if (control) {
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return control;
}

// When GetModuleFileNameW fills the whole buffer the path may be cut, so the buffer doubles and
// the call repeats. A failure, or a path with no separator, gives ".".
std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            return L".";
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

UniqueFont CreatePointFont(const wchar_t* face, double points, bool bold, int dpi) noexcept {
    LOGFONTW lf{};
    // A negative height asks for the character height in pixels: 9 points at 96 dpi give 9*96/72 =
    // 12, so -12.
    lf.lfHeight = -static_cast<LONG>(std::lround(points * dpi / 72.0));
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    // lstrcpynW copies at most LF_FACESIZE-1 characters and a terminating zero, so a longer face
    // name is cut.
    lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    return UniqueFont(CreateFontIndirectW(&lf));
}

// Drops mnemonic ampersands so the width matches the shown text: "&&" gives "&" and "&Go" gives
// "Go", while a lone trailing '&' stays. Returns a zero size when the window's DC cannot be had.
// The font stays selected only while measuring.
SIZE MeasureCaption(HWND reference, HFONT font, const std::wstring& caption) noexcept {
    std::wstring shown;
    for (std::size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == L'&' && i + 1 < caption.size()) {
            ++i;  // "&&" shows one ampersand, "&x" shows x
        }
        shown += caption[i];
    }
    SIZE size{};
    const WindowDc dc(reference);
    if (!dc) {
        return size;
    }
    const SelectedObject selected(dc.get(), font);
    GetTextExtentPoint32W(dc.get(), shown.c_str(), static_cast<int>(shown.size()), &size);
    return size;
}

void ShowProgramMessage(HWND owner, const std::wstring& text, const wchar_t* title) noexcept {
    MessageBoxW(owner, text.c_str(), title, MB_OK);
}

// Ends when GetMessageW gives 0 (WM_QUIT) or -1, and returns the last message's wParam. The
// IsWindow check lets messages still be dispatched after the window is gone. IsDialogMessageW
// gives the window Tab and arrow-key navigation.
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

// Dispatches only the pending WM_PAINT messages, so held changes show without running any input.
void PumpPaintMessages() noexcept {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&msg);
    }
}

namespace {
// Drawing inside a call makes its caller wait for it (a single queued file took 11-15 ms instead of well
// under one): after a quiet spell a timer draws this soon after the change, once the call has returned.
constexpr UINT kDrawSoonMs = 10;
}  // namespace

// The timer is killed only while its owner window still exists.
ThrottledList::~ThrottledList() {
    if (timerOwner_ && IsWindow(timerOwner_)) {
        KillTimer(timerOwner_, timerId_);
    }
}

// Records the window and id whose WM_TIMER OnTimer accepts. Until this is called timerOwner_ stays
// null, and drawing happens only inside calls.
void ThrottledList::DrawFromTimer(HWND owner, UINT_PTR timerId) noexcept {
    timerOwner_ = owner;
    timerId_ = timerId;
}

// A memory DC holding the list's font, used by WidenFor to measure lines. When WM_GETFONT gives
// null, the DC keeps its default font.
void ThrottledList::ScrollSideways() noexcept {
    measureDc_.reset(CreateCompatibleDC(nullptr));
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(list_, WM_GETFONT, 0, 0));
    if (measureDc_ && font) {
        SelectObject(measureDc_.get(), font);
    }
}

// Only the first change of a batch turns redraw off and records heldSince_. The timer fires
// kDrawSoonMs after this change when the last drawing is at least an interval old, and otherwise
// after what is left: with an interval of 100 and a drawing 30 ms ago, after 70.
void ThrottledList::Hold() noexcept {
    if (held_) {
        return;
    }
    held_ = true;
    heldSince_ = GetTickCount64();
    SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
    if (timerOwner_) {
        const ULONGLONG sinceDraw = heldSince_ - lastDraw_;
        SetTimer(
            timerOwner_, timerId_,
            sinceDraw >= options_.drawIntervalMs ? kDrawSoonMs : static_cast<UINT>(options_.drawIntervalMs - sinceDraw),
            nullptr);
    }
}

void ThrottledList::DrawIfDue() noexcept {
    // Without a timer nothing else would draw held lines while the handler runs: the interval since the
    // last drawing decides. With one, the timer draws them between calls, and only a call that has kept the
    // message loop away for an interval draws them itself.
    const ULONGLONG since = timerOwner_ ? heldSince_ : lastDraw_;
    if (GetTickCount64() - since >= options_.drawIntervalMs) {
        Draw();
    }
}

void ThrottledList::WidenFor(const std::wstring& line) noexcept {
    if (!measureDc_) {
        return;
    }
    SIZE size{};
    GetTextExtentPoint32W(measureDc_.get(), line.c_str(), static_cast<int>(line.size()), &size);
    // Keeps an 8-pixel margin. The extent only grows, so removing lines never narrows it.
    if (size.cx + 8 > SendMessageW(list_, LB_GETHORIZONTALEXTENT, 0, 0)) {
        SendMessageW(list_, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + 8), 0);
    }
}

void ThrottledList::Append(const std::wstring& line) noexcept {
    Hold();
    // maxLines 0 means no limit. At the cap, the oldest line (index 0) goes before the new one is
    // added.
    if (options_.maxLines > 0 && SendMessageW(list_, LB_GETCOUNT, 0, 0) >= options_.maxLines) {
        SendMessageW(list_, LB_DELETESTRING, 0, 0);
    }
    WidenFor(line);
    SendMessageW(list_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    // The scroll to the end waits for Draw, so a batch of lines scrolls once.
    toEnd_ = options_.showsNewest;
    DrawIfDue();
}

void ThrottledList::Replace(std::size_t index, const std::wstring& line) noexcept {
    Hold();
    WidenFor(line);
    // Deleting and inserting at the same index keeps the line in place. WidenFor ran first, so the
    // extent already fits it.
    SendMessageW(list_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(list_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(line.c_str()));
    DrawIfDue();
}

void ThrottledList::Clear() noexcept {
    Hold();
    SendMessageW(list_, LB_RESETCONTENT, 0, 0);
    toEnd_ = false;
    // Clear draws at once instead of waiting for the interval.
    Draw();
}

// Only a held list turns redraw back on, scrolls to its last line when asked, and invalidates the
// whole list. Paint messages are pumped and lastDraw_ is reset in every case, which restarts the
// interval.
void ThrottledList::Draw() noexcept {
    if (held_) {
        held_ = false;
        if (timerOwner_) {
            KillTimer(timerOwner_, timerId_);
        }
        if (toEnd_) {
            toEnd_ = false;
            const LRESULT count = SendMessageW(list_, LB_GETCOUNT, 0, 0);
            if (count > 0) {
                SendMessageW(list_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
            }
        }
        SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list_, nullptr, TRUE);
    }
    PumpPaintMessages();
    lastDraw_ = GetTickCount64();
}

// Returns false for other timers, so the caller's window procedure can handle them itself.
bool ThrottledList::OnTimer(UINT_PTR timerId) noexcept {
    if (!timerOwner_ || timerId != timerId_) {
        return false;
    }
    Draw();
    return true;
}

}  // namespace common::win
