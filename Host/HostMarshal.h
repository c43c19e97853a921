// Custom marshaling of the automation object. Every cross-process call under Wine costs a millisecond or
// more, and the contract hands out one attribute of one listing entry per call; so a client on this
// machine gets FtpApiClient.dll's in-process object, which holds a standard proxy to this object, forwards
// every call and answers listing questions from one fetched copy of the listing (Client/ClientObject.h).
// Standard marshaling is used instead for another machine, when the helper is switched off
// (FTPAPIHOST_CLIENT_HELPER=0) and when COM cannot load the helper's class here.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace host {

// The IMarshal that the object's QueryInterface hands out: a tear-off holding a reference to object, whose
// other interfaces it answers with object's own. S_OK, or E_NOINTERFACE while the object is being
// disconnected (so that COM takes its standard way).
[[nodiscard]] HRESULT CreateHelperMarshal(IDispatch* object, void** marshal) noexcept;

// For the benchmark: when FTPAPIHOST_ROUNDTRIPS names a file, one line per call that reached the host:
// "<microseconds> <method>", the time of arrival on the performance counter.
void CountRoundTrip(const wchar_t* method) noexcept;

}  // namespace host
