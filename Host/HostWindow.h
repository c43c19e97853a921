// The host's one window: the transfer queue and a log of what the host did. It also decides when the
// process ends: while it is shown the host outlives its clients; hidden, the last release ends it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "FtpApiObject.h"
#include "HostState.h"

namespace host {

class HostWindow final : public HostView, public ServerControl {
public:
    HostWindow() = default;
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Creates the (hidden) window. startedByCom: quit if no client turns up after all.
    [[nodiscard]] bool Create(HINSTANCE instance, bool startedByCom) noexcept;

    // HostView
    void Log(const std::wstring& line) override;
    void QueueCleared() override;
    void QueueAdded(const QueueItem& item) override;
    void QueueItemChanged(std::size_t index, const QueueItem& item) override;

    // ServerControl
    void ShowHostWindow(bool show) noexcept override;
    void RequestExit() noexcept override;
    void AddServerRef() noexcept override;
    void ReleaseServerRef() noexcept override;

    static constexpr const wchar_t* kClassName = L"FtpApiHostWindow";

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void QuitIfUnused();
    // Lets a list box scroll sideways far enough for its widest line.
    void WidenFor(HWND list, const std::wstring& text);
    void Freeze();
    void PaintSoon();
    void Thaw();

    HWND hwnd_ = nullptr;
    HWND queueLabel_ = nullptr, queueList_ = nullptr, logLabel_ = nullptr, logList_ = nullptr;
    HFONT font_ = nullptr;
    HDC measureDc_ = nullptr;
    ULONGLONG lastPaint_ = 0;
    ULONGLONG frozenSince_ = 0;
    bool frozen_ = false;
    bool logToEnd_ = false;
    LONG serverRefs_ = 0;
};

}  // namespace host
