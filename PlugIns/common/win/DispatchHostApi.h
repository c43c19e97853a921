// The Win32 side of the host contract: the host's object created by programmatic identifier with no type
// library and every method called by name through IDispatch, with the exact argument forms of HostApi.h.
#pragma once

#include <memory>

#include "HostApi.h"

namespace common::win {

// Creates the object (CLSIDFromProgID + CoCreateInstance, any server context). Throws HostError carrying
// the platform's description when it cannot. COM must be initialised on the calling thread.
std::unique_ptr<HostApi> CreateDispatchHostApi(const wchar_t* progId = L"FTP.API");

// The factory the programs' frmMain uses.
HostApiFactory DispatchHostApiFactory(const wchar_t* progId = L"FTP.API");

}  // namespace common::win

struct IDispatch;

namespace common::win {

// The adapter over an object the caller already has (tests drive it with an in-process recorder).
std::unique_ptr<HostApi> WrapDispatchHostApi(IDispatch* dispatch);

}  // namespace common::win
