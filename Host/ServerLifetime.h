// When FtpApiHost.exe ends, and what its clients see then. Several programs may hold objects of one host at
// once: ExitApp from one of them must not pull the host from under another, a window the user closes must
// end the host even while a client still holds an object, and a host that was asked to exit must not keep
// its client waiting on the display server in its last Release.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <vector>

#include "FtpApiObject.h"
#include "HostWindow.h"

namespace host {

class ServerLifetime final : public ServerControl {
public:
    explicit ServerLifetime(HostWindow& window) noexcept : window_(window) {}
    ~ServerLifetime() override;
    ServerLifetime(const ServerLifetime&) = delete;
    ServerLifetime& operator=(const ServerLifetime&) = delete;

    // Registers the class for clients. startedByCom: end if no client turns up after all.
    [[nodiscard]] HRESULT Start(HINSTANCE instance, IClassFactory* factory, bool startedByCom) noexcept;
    // Withdraws the class registration, once; from then on a new client starts a fresh host.
    void Revoke() noexcept;
    // The user closed the host's window: the host ends now, whoever still holds an object.
    void WindowClosed() noexcept;

    // ServerControl
    void ShowHostWindow(bool show) noexcept override;
    void RequestExit(IUnknown* caller) noexcept override;
    void ObjectCreated(IUnknown* object) noexcept override;
    void ObjectReleased(IUnknown* object) noexcept override;
    void AddServerRef() noexcept override;
    void ReleaseServerRef() noexcept override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    [[nodiscard]] HRESULT Register() noexcept;
    void CheckQuit() noexcept;
    // Starts the end after ExitApp: no new clients, and a short wait for the caller's last Release.
    void BeginExit() noexcept;
    // Cuts off every object still held and leaves the message loop.
    void Quit() noexcept;

    HostWindow& window_;
    HWND hwnd_ = nullptr;               // message-only: posted checks and timers
    IClassFactory* factory_ = nullptr;  // owned
    DWORD cookie_ = 0;
    bool registered_ = false;
    std::vector<IUnknown*> objects_;  // live automation objects, not owned
    LONG locks_ = 0;
    bool exitRequested_ = false;
    IUnknown* exitCaller_ = nullptr;  // the object ExitApp came from, while it lives
    bool exiting_ = false;
    bool quitting_ = false;
};

}  // namespace host
