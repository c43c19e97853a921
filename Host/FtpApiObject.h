// The "FTP.API" automation object: IDispatch written by hand over a name table, no type library, with
// the lenient argument handling late-bound callers expect (by value or by reference, any type that
// converts). Every instance has a HostState of its own; the queue and the window are the process's.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "CallTrace.h"
#include "HostState.h"

namespace host {

// {EFF0875C-6F10-4852-854F-1989567505BD}
inline constexpr CLSID kClsidFtpApi = {0xeff0875c, 0x6f10, 0x4852, {0x85, 0x4f, 0x19, 0x89, 0x56, 0x75, 0x05, 0xbd}};
inline constexpr wchar_t kClsidText[] = L"{EFF0875C-6F10-4852-854F-1989567505BD}";
inline constexpr wchar_t kProgId[] = L"FTP.API";

// What the automation object needs of the server process around it.
class ServerControl {
public:
    virtual ~ServerControl() = default;
    virtual void ShowHostWindow(bool show) noexcept = 0;
    // ExitApp from the object caller: ends the process once the call has returned and no other object is
    // held; while another client holds one, at its last release.
    virtual void RequestExit(IUnknown* caller) noexcept = 0;
    // Every live object is known, so that ExitApp can tell its caller from other clients and an ending
    // host can cut its clients off (they get an error rather than a hang).
    virtual void ObjectCreated(IUnknown* object) noexcept = 0;
    virtual void ObjectReleased(IUnknown* object) noexcept = 0;
    // LockServer(TRUE) calls keep the process running too.
    virtual void AddServerRef() noexcept = 0;
    virtual void ReleaseServerRef() noexcept = 0;
};

// The class factory to hand to CoRegisterClassObject (one reference owned by the caller).
[[nodiscard]] HRESULT CreateFtpApiClassFactory(SharedState& shared,
                                               CallTrace& trace,
                                               ServerControl& server,
                                               IClassFactory** factory) noexcept;

}  // namespace host
