// The host window and the process lifetime; see HostWindow.h.
#include "HostWindow.h"

#include <ctime>

#include "UrlParts.h"

namespace host {
namespace {

constexpr UINT_PTR kThawTimer = 2;
constexpr LRESULT kMaxLogLines = 5000;
// Under Wine every change to a list box that draws itself redraws its scroll bars there and then, which
// made each queued file or log line cost milliseconds. The lists take their lines undrawn and are drawn
// at most this often, during a long call as well as between many short ones.
constexpr UINT kPaintIntervalMs = 200;
// Drawing inside a call made the client wait for it (a single AddToQueue took 11-15 ms instead of well
// under one): after a quiet spell the lists are drawn this soon after the change, from the message loop,
// once the call has returned.
constexpr UINT kPaintSoonMs = 10;

std::wstring QueueLine(const QueueItem& item) {
    std::wstring direction = DirectionText(item.direction);
    direction.resize(13, L' ');  // one column wide, the longest name included
    return direction + L"   " + DescribeSource(item) + L"  ->  " + DescribeDestination(item) + L"   [" +
           ShowLink(item.state) + L"]";
}

}  // namespace

HostWindow::~HostWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
}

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

void HostWindow::LeaveToProcessEnd() noexcept {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
    }
}

LRESULT HostWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            NONCLIENTMETRICSW metrics{};
            metrics.cbSize = sizeof metrics;
            if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
                font_.reset(CreateFontIndirectW(&metrics.lfMessageFont));
            }
            auto make = [this](const wchar_t* cls, const wchar_t* text, DWORD style) {
                HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_, nullptr,
                                         nullptr, nullptr);
                if (font_) {
                    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
                }
                return h;
            };
            const DWORD listStyle = WS_BORDER | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT | LBS_NOSEL;
            queueLabel_ = make(L"STATIC", L"Queue (direction, source, destination, state):", 0);
            queueList_ = make(L"LISTBOX", L"", listStyle);
            logLabel_ = make(L"STATIC", L"Log:", 0);
            logList_ = make(L"LISTBOX", L"", listStyle);
            SendMessageW(queueList_, LB_SETHORIZONTALEXTENT, 3000, 0);
            SendMessageW(logList_, LB_SETHORIZONTALEXTENT, 3000, 0);
            // Lines are measured in a memory DC holding the lists' font: a window DC per line costs
            // the display server a round trip each time.
            measureDc_.reset(CreateCompatibleDC(nullptr));
            if (measureDc_ && font_) {
                SelectObject(measureDc_.get(), font_.get());
            }
            Layout();
            return 0;
        }
        case WM_SIZE:
            Layout();
            return 0;
        case WM_CLOSE:
            if (onClose_) {
                onClose_();
            } else {
                ShowWindow(hwnd_, SW_HIDE);
            }
            return 0;
        case WM_TIMER:
            if (wParam == kThawTimer) {
                Thaw();
            }
            return 0;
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

void HostWindow::Layout() {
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

void HostWindow::WidenFor(HWND list, const std::wstring& text) {
    if (!measureDc_) {
        return;
    }
    SIZE size{};
    GetTextExtentPoint32W(measureDc_.get(), text.c_str(), static_cast<int>(text.size()), &size);
    const LRESULT extent = SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    if (size.cx + 8 > extent) {
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + 8), 0);
    }
}

void HostWindow::Freeze() {
    if (frozen_) {
        return;
    }
    frozen_ = true;
    frozenSince_ = GetTickCount64();
    SendMessageW(queueList_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(logList_, WM_SETREDRAW, FALSE, 0);
    const ULONGLONG sincePaint = frozenSince_ - lastPaint_;
    SetTimer(hwnd_, kThawTimer,
             sincePaint >= kPaintIntervalMs ? kPaintSoonMs : static_cast<UINT>(kPaintIntervalMs - sincePaint), nullptr);
}

void HostWindow::PaintSoon() {
    // The timer draws between calls. Changes that have waited this long mean one long call (a transfer)
    // keeps the message loop away: then they are drawn here, as often as between calls.
    if (GetTickCount64() - frozenSince_ >= kPaintIntervalMs) {
        Thaw();
    }
}

void HostWindow::Thaw() {
    if (!frozen_) {
        return;
    }
    frozen_ = false;
    KillTimer(hwnd_, kThawTimer);
    if (logToEnd_) {
        logToEnd_ = false;
        const LRESULT count = SendMessageW(logList_, LB_GETCOUNT, 0, 0);
        if (count > 0) {
            SendMessageW(logList_, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
        }
    }
    for (HWND list : {queueList_, logList_}) {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(list, nullptr, TRUE);
        UpdateWindow(list);
    }
    lastPaint_ = GetTickCount64();
}

void HostWindow::Log(const std::wstring& line) {
    if (!logList_) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    wchar_t stamp[16];
    std::wcsftime(stamp, 16, L"%H:%M:%S  ", &utc);
    Freeze();
    if (SendMessageW(logList_, LB_GETCOUNT, 0, 0) >= kMaxLogLines) {
        SendMessageW(logList_, LB_DELETESTRING, 0, 0);
    }
    const std::wstring text = stamp + line;
    WidenFor(logList_, text);
    SendMessageW(logList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // Scrolling a list box scrolls its window even while it does not draw: the log is brought to its
    // last line once, when it is drawn.
    logToEnd_ = true;
    PaintSoon();
}

void HostWindow::QueueCleared() {
    if (!queueList_) {
        return;
    }
    Freeze();
    SendMessageW(queueList_, LB_RESETCONTENT, 0, 0);
    PaintSoon();
}

void HostWindow::QueueAdded(const QueueItem& item) {
    if (!queueList_) {
        return;
    }
    const std::wstring text = QueueLine(item);
    Freeze();
    WidenFor(queueList_, text);
    SendMessageW(queueList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    PaintSoon();
}

void HostWindow::QueueItemChanged(std::size_t index, const QueueItem& item) {
    if (!queueList_) {
        return;
    }
    const std::wstring text = QueueLine(item);
    Freeze();
    WidenFor(queueList_, text);
    SendMessageW(queueList_, LB_DELETESTRING, static_cast<WPARAM>(index), 0);
    SendMessageW(queueList_, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.c_str()));
    PaintSoon();
}

void HostWindow::ShowHostWindow(bool show) noexcept {
    if (!hwnd_) {
        return;
    }
    if (show) {
        ShowWindow(hwnd_, SW_SHOWNORMAL);
        UpdateWindow(hwnd_);
    } else {
        ShowWindow(hwnd_, SW_HIDE);
    }
}

}  // namespace host
