// The host window and the process lifetime; see HostWindow.h.
#include "HostWindow.h"

#include <ctime>

namespace host {
namespace {

constexpr UINT kCheckQuitMessage = WM_APP + 1;
constexpr UINT kExitMessage = WM_APP + 2;
constexpr UINT_PTR kFirstClientTimer = 1;
// COM starts the server for a client that is about to connect; one that never does must not leave it running.
constexpr UINT kFirstClientWaitMs = 60000;
constexpr LRESULT kMaxLogLines = 5000;

const wchar_t* DirectionArrow(Direction d) {
    switch (d) {
        case Direction::Upload:
            return L"upload  ";
        case Direction::Download:
            return L"download";
        case Direction::UrlDownload:
            return L"link    ";
    }
    return L"";
}

// Lets a list box scroll sideways far enough for its widest line.
void WidenFor(HWND list, const std::wstring& text) {
    HDC dc = GetDC(list);
    if (!dc) {
        return;
    }
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    const LRESULT extent = SendMessageW(list, LB_GETHORIZONTALEXTENT, 0, 0);
    if (size.cx + 8 > extent) {
        SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(size.cx + 8), 0);
    }
}

}  // namespace

HostWindow::~HostWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
    if (font_) {
        DeleteObject(font_);
    }
}

bool HostWindow::Create(HINSTANCE instance, bool startedByCom) noexcept {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        return false;
    }
    if (!CreateWindowExW(0, kClassName, L"FTP.API Host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 720, 480,
                         nullptr, nullptr, instance, this)) {
        return false;
    }
    if (startedByCom) {
        SetTimer(hwnd_, kFirstClientTimer, kFirstClientWaitMs, nullptr);
    }
    return true;
}

LRESULT CALLBACK HostWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    HostWindow* self = nullptr;
    if (message == WM_NCCREATE) {
        self = static_cast<HostWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<HostWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    }
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (...) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

LRESULT HostWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            NONCLIENTMETRICSW metrics{};
            metrics.cbSize = sizeof metrics;
            if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
                font_ = CreateFontIndirectW(&metrics.lfMessageFont);
            }
            auto make = [this](const wchar_t* cls, const wchar_t* text, DWORD style) {
                HWND h = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd_, nullptr,
                                         nullptr, nullptr);
                if (font_) {
                    SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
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
            Layout();
            return 0;
        }
        case WM_SIZE:
            Layout();
            return 0;
        case WM_CLOSE:
            // Closing only hides: clients still attached keep their host.
            ShowWindow(hwnd_, SW_HIDE);
            QuitIfUnused();
            return 0;
        case WM_TIMER:
            if (wParam == kFirstClientTimer) {
                KillTimer(hwnd_, kFirstClientTimer);
                QuitIfUnused();
            }
            return 0;
        case kCheckQuitMessage:
            QuitIfUnused();
            return 0;
        case kExitMessage:
            DestroyWindow(hwnd_);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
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

void HostWindow::Log(const std::wstring& line) {
    if (!logList_) {
        return;
    }
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    wchar_t stamp[16];
    std::wcsftime(stamp, 16, L"%H:%M:%S  ", &utc);
    if (SendMessageW(logList_, LB_GETCOUNT, 0, 0) >= kMaxLogLines) {
        SendMessageW(logList_, LB_DELETESTRING, 0, 0);
    }
    const std::wstring text = stamp + line;
    WidenFor(logList_, text);
    const LRESULT index = SendMessageW(logList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(logList_, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
    UpdateWindow(logList_);
}

void HostWindow::ShowQueue(const std::vector<QueueItem>& queue) {
    if (!queueList_) {
        return;
    }
    SendMessageW(queueList_, WM_SETREDRAW, FALSE, 0);
    SendMessageW(queueList_, LB_RESETCONTENT, 0, 0);
    for (const QueueItem& item : queue) {
        const std::wstring text = std::wstring(DirectionArrow(item.direction)) + L"   " + DescribeSource(item) +
                                  L"  ->  " + DescribeDestination(item) + L"   [" + item.state + L"]";
        WidenFor(queueList_, text);
        SendMessageW(queueList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessageW(queueList_, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(queueList_, nullptr, TRUE);
    UpdateWindow(queueList_);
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

void HostWindow::RequestExit() noexcept {
    // Posted, so that the call asking for it returns to its caller first.
    if (hwnd_) {
        PostMessageW(hwnd_, kExitMessage, 0, 0);
    }
}

void HostWindow::AddServerRef() noexcept {
    InterlockedIncrement(&serverRefs_);
}

void HostWindow::ReleaseServerRef() noexcept {
    if (InterlockedDecrement(&serverRefs_) == 0 && hwnd_) {
        // Decided later in the message loop: a client may connect again in between.
        PostMessageW(hwnd_, kCheckQuitMessage, 0, 0);
    }
}

void HostWindow::QuitIfUnused() {
    if (hwnd_ && serverRefs_ == 0 && !IsWindowVisible(hwnd_)) {
        DestroyWindow(hwnd_);
    }
}

}  // namespace host
