// FtpApiClient.dll's object: what a client process holds instead of a bare proxy when it unmarshals the
// host's automation object (the host side is Host/HostMarshal.h). It forwards every call through a
// standard proxy to the host, except that GetDirItemCount fetches the side's whole listing in one call of
// the host's private method and GetDirItem, and GetDateComponents for the dates of such a listing, are
// answered here from that copy. A forwarded call drops the copies unless the host listed it as one that
// leaves listings alone (pure reads, and queueing). Answers made here are written to the host's call
// trace in its format, so that the trace shows every call.
//
// Anything unusual (an argument that does not convert, an index past the end, an output the host would
// refuse) goes to the host, so that errors keep the host's own HRESULT, description and trace line.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace host::client {

// A new object for IClassFactory::CreateInstance (COM asks for IMarshal, then unmarshals into it).
[[nodiscard]] HRESULT CreateClientObject(REFIID riid, void** ppv) noexcept;

// Live objects and LockServer calls, for DllCanUnloadNow.
void AddModuleRef() noexcept;
void ReleaseModuleRef() noexcept;

}  // namespace host::client
