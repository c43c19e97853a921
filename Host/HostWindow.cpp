// The host window and the process lifetime; see HostWindow.h.
#include "HostWindow.h"

#include <ctime>

#include "UrlParts.h"

namespace host {
namespace {

// Each list has its own timer id on hwnd_, so WM_TIMER can tell which list's draw is due.
constexpr UINT_PTR kQueueDrawTimer = 2;
constexpr UINT_PTR kLogDrawTimer = 3;
// Only the log is capped at this many lines; the queue list gets no limit.
constexpr LRESULT kMaxLogLines = 5000;
// Each queued file and log line would otherwise cost milliseconds of drawing inside the client's call;
// the lists are drawn at most this often, during a long call as well as between many short ones.
constexpr DWORD kDrawIntervalMs = 200;

// Builds one queue row. The direction is padded with blanks to 13 characters so the sources line
// up; a 6-character direction gets 7 blanks. The state is shown in brackets at the end.
std::wstring QueueLine(const QueueItem& item) {
    std::wstring direction = DirectionText(item.direction);
    // resize also cuts a longer name to 13 characters.
    direction.resize(13, L' ');  // one column wide, the longest name included
    return direction + L"   " + DescribeSource(item) + L"  ->  " + DescribeDestination(item) + L"   [" +
           ShowLink(item.state) + L"]";
}

}  // namespace

HostWindow::HostWindow() noexcept
    : queue_({.drawIntervalMs = kDrawIntervalMs, .showsNewest = false}),
      log_({.drawIntervalMs = kDrawIntervalMs, .maxLines = kMaxLogLines}) {}

// LeaveToProcessEnd and WM_NCDESTROY both clear hwnd_, so DestroyWindow runs only for a window
// that still exists and has not been left to the process end.
HostWindow::~HostWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
}

// The style has no WS_VISIBLE, so the window starts hidden until ShowHostWindow. this is passed as
// the creation parameter.
bool HostWindow::Create(HINSTANCE instance) noexcept {
    if (!common::win::RegisterProgramClass(instance, kClassName, WindowProc, 0)) {
        return false;
    }
    if (!CreateWindowExW(0, kClassName, L"FTP.API Host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720, 480,
                         nullptr, nullptr, instance, this)) {
        return false;
    }
    return true;
}

// Clears GWLP_USERDATA and forgets hwnd_, so the destructor skips DestroyWindow and the window
// lasts until the process ends.
void HostWindow::LeaveToProcessEnd() noexcept {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
    }
}

LRESULT HostWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        // If SystemParametersInfoW fails, font_ stays empty and the children keep the system
        // default font.
        case WM_CREATE: {
            NONCLIENTMETRICSW metrics{};
            metrics.cbSize = sizeof metrics;
            if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
                font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
            }
            // Children are created at a placeholder 10x10 size; Layout gives them their real
            // positions.
            auto make = [this](const wchar_t* cls, const wchar_t* text, DWORD style) {
                HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_, nullptr,
                                         nullptr, nullptr);
                if (font_) {
                    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
                }
                return h;
            };
            // LBS_NOINTEGRALHEIGHT lets Layout set exact heights instead of whole rows; LBS_NOSEL
            // makes rows unselectable.
            const DWORD listStyle = WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL;
            queueLabel_ = make(L"STATIC", L"Queue (direction, source, destination, state):", 0);
            queueList_ = make(L"LISTBOX", L"", listStyle);
            logLabel_ = make(L"STATIC", L"Log:", 0);
            logList_ = make(L"LISTBOX", L"", listStyle);
            // Sets a 3000-pixel scroll width so long rows can be scrolled sideways.
            SendMessageW(queueList_, LB_SETHORIZONTALEXTENT, 3000, 0);
            SendMessageW(logList_, LB_SETHORIZONTALEXTENT, 3000, 0);
            queue_.Attach(queueList_);
            queue_.DrawFromTimer(hwnd_, kQueueDrawTimer);
            queue_.ScrollSideways();
            log_.Attach(logList_);
            log_.DrawFromTimer(hwnd_, kLogDrawTimer);
            log_.ScrollSideways();
            // Runs last because Layout returns early until logList_, the last child created,
            // exists.
            Layout();
            return 0;
        }
        case WM_SIZE:
            Layout();
            return 0;
        // Never passed to DefWindowProcW, which would destroy the window; without a handler the
        // close box only hides it.
        case WM_CLOSE:
            if (onClose_) {
                onClose_();
            } else {
                ShowWindow(hwnd_, SW_HIDE);
            }
            return 0;
        // The queue is offered the timer first, and the log only gets it when the queue does not
        // take it.
        case WM_TIMER:
            if (!queue_.OnTimer(wParam)) {
                log_.OnTimer(wParam);
            }
            return 0;
        // hwnd_ is cleared before the default handling so the destructor does not destroy the
        // window a second time. The local copy keeps the handle for the call.
        case WM_NCDESTROY: {
            HWND hwnd = hwnd_;
            hwnd_ = nullptr;
            return DefWindowProcW(hwnd, message, wParam, lParam);
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

// Worked example for a 700x440 client area: width 684, usable 440-16-40-8=376, and the queue gets
// 376*2/5=150. The queue label sits at y 8 and the queue list at y 28, height 150. The log label
// sits at y 186, and the log list at y 206 fills the rest, 440-8-206=226.
void HostWindow::Layout() {
    // WM_SIZE can arrive before WM_CREATE has built the children.
    if (!hwnd_ || !logList_) {
        return;
    }
    RECT r;
    GetClientRect(hwnd_, &r);
    const int margin = 8;
    const int label = 20;
    const int width = r.right - 2 * margin;
    const int usable = r.bottom - 2 * margin - 2 * label - margin;
    const int queueHeight = usable * 2 / 5;
    int y = margin;
    MoveWindow(queueLabel_, margin, y, width, label, TRUE);
    y += label;
    MoveWindow(queueList_, margin, y, width, queueHeight, TRUE);
    y += queueHeight + margin;
    MoveWindow(logLabel_, margin, y, width, label, TRUE);
    y += label;
    MoveWindow(logList_, margin, y, width, r.bottom - margin - y, TRUE);
}

// Lines logged before WM_CREATE are dropped. The prefix is UTC "HH:MM:SS" plus two blanks: 10
// characters and the terminator fit the 16-character buffer.
void HostWindow::Log(const std::wstring& line) {
    if (!logList_) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    wchar_t stamp[16];
    std::wcsftime(stamp, 16, L"%H:%M:%S  ", &utc);
    log_.Append(stamp + line);
}

void HostWindow::QueueCleared() {
    if (!queueList_) {
        return;
    }
    // Ignored until WM_CREATE has made the list, the same as QueueAdded and QueueItemChanged.
    queue_.Clear();
}

void HostWindow::QueueAdded(const QueueItem& item) {
    if (!queueList_) {
        return;
    }
    queue_.Append(QueueLine(item));
}

void HostWindow::QueueItemChanged(std::size_t index, const QueueItem& item) {
    if (!queueList_) {
        return;
    }
    queue_.Replace(index, QueueLine(item));
}

void HostWindow::ShowHostWindow(bool show) noexcept {
    if (!hwnd_) {
        return;
    }
    if (show) {
        // SW_SHOWNORMAL also restores a minimized window, and UpdateWindow paints it at once
        // instead of waiting for WM_PAINT.
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    } else {
        ShowWindow(hwnd_, SW_HIDE);
    }
}

}  // namespace host
