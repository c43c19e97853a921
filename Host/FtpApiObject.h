// The "FTP.API" automation object: IDispatch written by hand over a name table, no type library, with
// the lenient argument handling late-bound callers expect (by value or by reference, any type that
// converts). Every instance works on the process's one HostState.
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
    // Ends the process once the current call has returned to its caller.
    virtual void RequestExit() noexcept = 0;
    // Live objects and LockServer(TRUE) calls keep the process running.
    virtual void AddServerRef() noexcept = 0;
    virtual void ReleaseServerRef() noexcept = 0;
};

// The class factory to hand to CoRegisterClassObject (one reference owned by the caller).
[[nodiscard]] HRESULT CreateFtpApiClassFactory(HostState& state,
                                               CallTrace& trace,
                                               ServerControl& server,
                                               IClassFactory** factory) noexcept;

}  // namespace host
