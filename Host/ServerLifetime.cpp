// The host process's lifetime; see ServerLifetime.h.
#include "ServerLifetime.h"

#include <algorithm>

namespace host {
namespace {

constexpr wchar_t kClassName[] = L"FtpApiHostLifetime";
constexpr UINT kCheckQuitMessage = WM_APP + 1;
constexpr UINT_PTR kFirstClientTimer = 1;
constexpr UINT_PTR kExitGraceTimer = 2;
// COM starts the server for a client that is about to connect; one that never does must not leave it running.
constexpr UINT kFirstClientWaitMs = 60000;
// After ExitApp the caller normally lets go at once; one that keeps its object is cut off after this.
constexpr UINT kExitGraceMs = 3000;

}  // namespace

ServerLifetime::~ServerLifetime() {
    Revoke();
    if (factory_) {
        factory_->Release();
    }
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

HRESULT ServerLifetime::Start(HINSTANCE instance, IClassFactory* factory, bool startedByCom) noexcept {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kClassName;
    if (!RegisterClassExW(&wc)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    hwnd_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!hwnd_) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    factory_ = factory;
    factory_->AddRef();
    const HRESULT hr = Register();
    if (FAILED(hr)) {
        return hr;
    }
    if (startedByCom) {
        SetTimer(hwnd_, kFirstClientTimer, kFirstClientWaitMs, nullptr);
    }
    return S_OK;
}

HRESULT ServerLifetime::Register() noexcept {
    // Single use, taken again for every object handed out: Wine's COM keeps a class registration until it is
    // revoked or handed out, and a killed host revokes nothing. A registration for many uses would send every
    // later client to the dead process ("Class not registered") until all of the prefix's processes end;
    // one for a single use sends at most one client there and the next one starts a fresh host.
    const HRESULT hr = CoRegisterClassObject(kClsidFtpApi, factory_, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie_);
    registered_ = SUCCEEDED(hr);
    return hr;
}

void ServerLifetime::Revoke() noexcept {
    if (registered_) {
        registered_ = false;
        CoRevokeClassObject(cookie_);
    }
}

LRESULT CALLBACK ServerLifetime::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    auto* self = reinterpret_cast<ServerLifetime*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    switch (message) {
        case kCheckQuitMessage:
            self->CheckQuit();
            return 0;
        case WM_TIMER:
            KillTimer(hwnd, wParam);
            if (wParam == kExitGraceTimer) {
                self->Quit();
            } else {
                self->CheckQuit();
            }
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void ServerLifetime::ShowHostWindow(bool show) noexcept {
    window_.ShowHostWindow(show);
}

void ServerLifetime::RequestExit(IUnknown* caller) noexcept {
    exitRequested_ = true;
    exitCaller_ = caller;
    const bool othersAttached =
        locks_ > 0 || std::any_of(objects_.begin(), objects_.end(), [caller](IUnknown* o) { return o != caller; });
    if (othersAttached) {
        window_.Log(L"Asked to exit: the host ends when its other clients have let go");
        return;
    }
    BeginExit();
}

void ServerLifetime::BeginExit() noexcept {
    if (exiting_) {
        return;
    }
    exiting_ = true;
    // At once, not when the process ends: a client that attaches meanwhile starts a fresh host instead of
    // reaching one on its way out.
    Revoke();
    if (hwnd_) {
        SetTimer(hwnd_, kExitGraceTimer, kExitGraceMs, nullptr);
        PostMessageW(hwnd_, kCheckQuitMessage, 0, 0);
    }
}

void ServerLifetime::ObjectCreated(IUnknown* object) noexcept {
    try {
        objects_.push_back(object);
    } catch (...) {
        // Not known means only that an ending host cannot cut this one off; it still ends.
    }
    if (registered_ && !exiting_ && !quitting_) {
        // The registration this client came through is used up: offer the class again for the next one.
        Revoke();
        if (FAILED(Register())) {
            window_.Log(L"Cannot take new clients: the class registration failed");
        }
    }
}

void ServerLifetime::ObjectReleased(IUnknown* object) noexcept {
    objects_.erase(std::remove(objects_.begin(), objects_.end(), object), objects_.end());
    if (object == exitCaller_) {
        exitCaller_ = nullptr;
    }
    if (exitRequested_ && !exiting_ && locks_ == 0 &&
        std::all_of(objects_.begin(), objects_.end(), [this](IUnknown* o) { return o == exitCaller_; })) {
        BeginExit();
    }
    if (objects_.empty() && hwnd_) {
        // Decided later in the message loop: a client may connect again in between.
        PostMessageW(hwnd_, kCheckQuitMessage, 0, 0);
    }
}

void ServerLifetime::AddServerRef() noexcept {
    InterlockedIncrement(&locks_);
}

void ServerLifetime::ReleaseServerRef() noexcept {
    if (InterlockedDecrement(&locks_) == 0 && hwnd_) {
        if (exitRequested_ && objects_.empty()) {
            BeginExit();
        }
        PostMessageW(hwnd_, kCheckQuitMessage, 0, 0);
    }
}

void ServerLifetime::CheckQuit() noexcept {
    if (quitting_ || !objects_.empty() || locks_ > 0) {
        return;
    }
    // Shown, the host outlives its clients (its queue waits for the next one) until asked to exit.
    if (exiting_ || exitRequested_ || !window_.IsShown()) {
        Quit();
    }
}

void ServerLifetime::WindowClosed() noexcept {
    window_.Log(L"Window closed: the host ends");
    Quit();
}

void ServerLifetime::Quit() noexcept {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    Revoke();
    // Clients still holding an object get an error from their next call rather than a host that never ends.
    std::vector<IUnknown*> held;
    try {
        held = objects_;
    } catch (...) {
    }
    for (IUnknown* object : held) {
        object->AddRef();
    }
    for (IUnknown* object : held) {
        CoDisconnectObject(object, 0);
        object->Release();
    }
    PostQuitMessage(0);
}

}  // namespace host
