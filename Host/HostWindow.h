// The host's one window: the transfer queue and a log of what the host did. When the process ends is
// ServerLifetime's to decide; closing the window asks it to.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "HostState.h"
#include "Unique.h"
#include "WindowHelpers.h"

namespace host {

class HostWindow final : public HostView, public common::win::BaseWindow<HostWindow> {
public:
    HostWindow() noexcept;
    ~HostWindow() override;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    // Creates the (hidden) window.
    [[nodiscard]] bool Create(HINSTANCE instance) noexcept;
    // What the close box does; without a handler it only hides the window.
    void OnClose(std::function<void()> handler) { onClose_ = std::move(handler); }
    // The process is ending: the window is left for Windows to remove with the process. Destroying a shown
    // window makes Wine's X11 driver wait up to 2 s for a window manager that a bare display lacks.
    void LeaveToProcessEnd() noexcept;
    bool IsShown() const noexcept { return hwnd_ && IsWindowVisible(hwnd_); }
    void ShowHostWindow(bool show) noexcept;

    // HostView
    void Log(const std::wstring& line) override;
    void QueueCleared() override;
    void QueueAdded(const QueueItem& item) override;
    void QueueItemChanged(std::size_t index, const QueueItem& item) override;

    static constexpr const wchar_t* kClassName = L"FtpApiHostWindow";

private:
    friend class common::win::BaseWindow<HostWindow>;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();

    HWND queueLabel_ = nullptr, queueList_ = nullptr, logLabel_ = nullptr, logList_ = nullptr;
    common::win::UniqueFont font_;
    common::win::ThrottledList queue_;
    common::win::ThrottledList log_;
    std::function<void()> onClose_;
};

}  // namespace host
