// The drop window's Win32 side. Every event goes to the logic through Guard, so no exception reaches the
// window procedure; the logic traps where its own rules say.
#include "MainWindow.h"

#include <oleidl.h>

#include "DropTarget.h"
#include "SettingsDialog.h"

namespace flingpad::win {

namespace {

// Timer1_Timer runs on WM_TIMER with this id; the 1000 ms interval gives the one-second tick.
// OnCreate starts the timer and OnDestroy kills it.
constexpr UINT_PTR kTimer1 = 1;
constexpr UINT kTimer1IntervalMs = 1000;
// The client area in twips. OnCreate converts it to pixels at the screen DPI, so the 100×100 pixel
// size given to CreateWindowExW never lasts.
constexpr float kClientWidth = 1035;
constexpr float kClientHeight = 795;
// Fixed tool window with a small caption and a close box only; a tool window stays out of the task bar.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;

// The window's design; labels notify so that a drop's hit test finds them.
const LayoutRow kControls[] = {
    {kLblMsgId, L"STATIC", L"Drag Here", 60, 120, 735, 195, SS_LEFT | SS_NOTIFY, 0, true},
    {kCmdGoId, L"BUTTON", L"Go", 60, 420, 435, 315, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
    {kCmdSettingsId, L"BUTTON", L"...", 600, 420, 375, 315, BS_PUSHBUTTON | WS_TABSTOP, 0, false},
};

// What a failed start-up says: the error's own description, without the drop error's frame.
std::wstring StartErrorMessage() {
    // Rethrows the exception in flight to read it. It may only be called inside a handler, such as
    // GuardStep's failure callback; a bare throw with no active exception calls std::terminate.
    try {
        throw;
    } catch (const std::exception& e) {
        return DescribeError(e);
    } catch (...) {
        return L"Unexpected error";
    }
}

}  // namespace

MainWindow::MainWindow(common::SettingsStore& settings, common::HostApiFactory factory, std::wstring programFolder)
    : form_(*this, settings, std::move(factory), std::move(programFolder)) {}

// OnDestroy runs through WM_DESTROY here too, revoking the drop targets and killing the timer
// while form_ is still alive, because members are destroyed only after this body.
MainWindow::~MainWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
}

bool MainWindow::Create(HINSTANCE instance) noexcept {
    if (!common::win::RegisterProgramClass(instance, kMainWindowClass, WindowProc, kIconId)) {
        return false;
    }
    // WM_CREATE arrives inside this call, so the controls, drop targets and timer exist before
    // Form_Load runs.
    if (!CreateWindowExW(kExStyle, kMainWindowClass, L"Flingpad!", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                         nullptr, nullptr, instance, this)) {
        return false;
    }
    // On a throw, the second step reports the error with no owner, since the window has never been
    // shown.
    if (common::win::GuardStep([this] { form_.Form_Load(); },
                               [] { ShowFlingpadMessage(nullptr, StartErrorMessage()); })) {
        return true;
    }
    // Clearing the flag keeps OnDestroy from posting WM_QUIT for a start that failed. It is
    // restored afterwards so the caller's setting stands.
    const bool quit = quitOnDestroy_;
    quitOnDestroy_ = false;  // the caller ends the program itself
    DestroyWindow(hwnd_);
    quitOnDestroy_ = quit;
    return false;
}

LRESULT MainWindow::HandleMessage(UINT msg, WPARAM w, LPARAM l) noexcept {
    switch (msg) {
        case WM_CREATE:
            OnCreate();
            return 0;
        case WM_COMMAND:
            // Only button clicks are routed; every other notification falls through to
            // DefWindowProcW.
            if (HIWORD(w) == BN_CLICKED) {
                if (LOWORD(w) == kCmdGoId) {
                    Guard(hwnd_, [this] { form_.cmdGo_Click(); });
                    return 0;
                }
                if (LOWORD(w) == kCmdSettingsId) {
                    Guard(hwnd_, [this] { form_.cmdSettings_Click(); });
                    return 0;
                }
            }
            break;
        case WM_GETMINMAXINFO: {
            // The design's window is smaller than the system's minimum for a captioned window; without this
            // the client area would not be the size the design gives.
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            info->ptMinTrackSize = POINT{1, 1};
            return 0;
        }
        case WM_TIMER:
            if (w == kTimer1) {
                Guard(hwnd_, [this] { form_.Timer1_Timer(); });
                return 0;
            }
            break;
        // Form_Unload runs before the window goes, and a throw from it is caught by Guard.
        // DestroyWindow runs either way, replacing the default close handling.
        case WM_CLOSE: {
            std::int16_t cancel = 0;
            Guard(hwnd_, [this, &cancel] { form_.Form_Unload(cancel); });
            DestroyWindow(hwnd_);
            return 0;
        }
        case WM_DESTROY:
            OnDestroy();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, w, l);
}

void MainWindow::OnCreate() noexcept {
    // Read first, because the font, the client size and each control's layout convert twips with
    // it.
    dpi_ = ScreenDpi();
    font_ = CreateFormFont(dpi_);
    SetClientSizeTwips(hwnd_, kClientWidth, kClientHeight, dpi_);
    for (const LayoutRow& row : kControls) {
        CreateLayoutControl(hwnd_, row, font_.get(), dpi_);
    }
    lblMsg_ = GetDlgItem(hwnd_, kLblMsgId);
    cmdGo_ = GetDlgItem(hwnd_, kCmdGoId);
    cmdSettings_ = GetDlgItem(hwnd_, kCmdSettingsId);
    // Registration runs inside Guard, so an exception while building the targets is reported
    // instead of leaving this noexcept handler. Id 0 stands for the window itself and reaches
    // Form_OLEDragDrop through OnDrop's default case.
    Guard(hwnd_, [this] {
        const std::pair<int, HWND> targets[] = {
            {0, hwnd_}, {kLblMsgId, lblMsg_}, {kCmdGoId, cmdGo_}, {kCmdSettingsId, cmdSettings_}};
        dropWindows_.reserve(std::size(targets));  // no allocation left between registering and recording
        for (const auto& [id, window] : targets) {
            // A control that failed to be created has no handle and gets no target.
            if (!window) {
                continue;
            }
            auto target =
                DropTarget::Create([this, id = id, window = window](IDataObject* data, DWORD keys, POINTL pt) {
                    OnDrop(id, window, data, keys, pt);
                });
            // RegisterDragDrop keeps its own reference, so the target outlives this ComPtr. Only
            // windows that registered are recorded, so OnDestroy revokes exactly those.
            if (target && SUCCEEDED(RegisterDragDrop(window, target.get()))) {
                dropWindows_.push_back(window);
            }
        }
    });
    SetTimer(hwnd_, kTimer1, kTimer1IntervalMs, nullptr);
}

void MainWindow::OnDestroy() noexcept {
    // Runs on every destruction path: the close box, the destructor and a failed Create. The
    // callbacks hold this, so revoking here ends drops before the object goes.
    KillTimer(hwnd_, kTimer1);
    for (HWND window : dropWindows_) {
        RevokeDragDrop(window);
    }
    dropWindows_.clear();
    if (quitOnDestroy_) {
        PostQuitMessage(0);
    }
}

void MainWindow::OnDrop(int controlId, HWND target, IDataObject* data, DWORD keyState, POINTL point) noexcept {
    Guard(hwnd_, [&] {
        DataObjectDrop drop(data);
        // The handlers get copies. Whatever they write to effect, button, shift, x or y is
        // dropped, because Drop has already chosen the effect.
        std::int32_t effect = DROPEFFECT_COPY;
        // Bits as the handlers read them. For example, MK_LBUTTON|MK_CONTROL gives button 1 and
        // shift 2; MK_RBUTTON|MK_SHIFT|MK_ALT gives button 2 and shift 5.
        std::int16_t button = static_cast<std::int16_t>(
            ((keyState & MK_LBUTTON) ? 1 : 0) | ((keyState & MK_RBUTTON) ? 2 : 0) | ((keyState & MK_MBUTTON) ? 4 : 0));
        std::int16_t shift = static_cast<std::int16_t>(
            ((keyState & MK_SHIFT) ? 1 : 0) | ((keyState & MK_CONTROL) ? 2 : 0) | ((keyState & MK_ALT) ? 4 : 0));
        // The screen point is made relative to the control that took the drop, then converted to
        // twips (1440 per inch). At 96 DPI, client x = 10 pixels becomes 150.
        POINT client{point.x, point.y};
        ScreenToClient(target, &client);
        float x = PixelsToTwips(client.x, dpi_);
        float y = PixelsToTwips(client.y, dpi_);
        switch (controlId) {
            case kLblMsgId:
                form_.lblMsg_OLEDragDrop(drop, effect, button, shift, x, y);
                break;
            case kCmdGoId:
                form_.cmdGo_OLEDragDrop(drop, effect, button, shift, x, y);
                break;
            case kCmdSettingsId:
                form_.cmdSettings_OLEDragDrop(drop, effect, button, shift, x, y);
                break;
            default:
                form_.Form_OLEDragDrop(drop, effect, button, shift, x, y);
                break;
        }
    });
}

void MainWindow::FitLabel() noexcept {
    // At most 255 characters are read and measured; the buffer keeps one unit for the terminator.
    wchar_t text[256] = {};
    GetWindowTextW(lblMsg_, text, 256);
    const SIZE extent = common::win::MeasureCaption(lblMsg_, font_.get(), text);
    SetWindowPos(lblMsg_, nullptr, 0, 0, extent.cx, extent.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::SetLabelText(const std::wstring& text) {
    SetWindowTextW(lblMsg_, text.c_str());
    FitLabel();
}

void MainWindow::SetGoEnabled(bool enabled) {
    EnableWindow(cmdGo_, enabled ? TRUE : FALSE);
}

void MainWindow::SetTopmost(bool onTop) {
    // Only the z-order changes; the flags keep the position and size.
    SetWindowPos(hwnd_, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

TwipsPoint MainWindow::WindowPosition() {
    RECT rect{};
    GetWindowRect(hwnd_, &rect);
    return TwipsPoint{PixelsToTwips(rect.left, dpi_), PixelsToTwips(rect.top, dpi_)};
}

void MainWindow::MoveWindowTo(TwipsPoint position) {
    MoveToTwips(hwnd_, position, dpi_);
}

TwipsSize MainWindow::WindowSize() {
    return OuterSizeTwips(hwnd_, dpi_);
}

TwipsSize MainWindow::ScreenSize() {
    return ScreenSizeTwips(dpi_);
}

bool MainWindow::IsOnAnyMonitor(TwipsPoint position, TwipsSize size) {
    const int left = TwipsToPixels(position.left, dpi_);
    const int top = TwipsToPixels(position.top, dpi_);
    const RECT rect{left, top, left + TwipsToPixels(size.width, dpi_), top + TwipsToPixels(size.height, dpi_)};
    // MONITOR_DEFAULTTONULL gives null only when the rectangle touches no monitor. A window that
    // is even partly on a screen counts as visible.
    return MonitorFromRect(&rect, MONITOR_DEFAULTTONULL) != nullptr;
}

void MainWindow::ShowMessage(const std::wstring& text) {
    ShowFlingpadMessage(hwnd_, text);
}

void MainWindow::Beep() {
    MessageBeep(MB_OK);
}

void MainWindow::ShowSettingsDialog() {
    // Returns only after the modal dialog has closed; the dialog writes settings back through
    // form_.
    SettingsDialog::ShowModal(hwnd_, form_);
}

}  // namespace flingpad::win
