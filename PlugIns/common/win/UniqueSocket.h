// Owners for Winsock resources, on the same UniqueAny as Unique.h; a separate header because only the
// host links Winsock, and winsock2.h must come before windows.h.
//
// How to use:
//   UniqueSocket s(socket(...));   if (!s) ...   send(s.get(), ...);
//   UniqueAddrInfo found;   if (GetAddrInfoW(host, service, &hints, found.put()) != 0) ...
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>

#include "Unique.h"

namespace common::win {

struct SocketTraits {
    using Type = SOCKET;
    static Type Invalid() noexcept { return INVALID_SOCKET; }
    static bool IsValid(const Type& s) noexcept { return s != INVALID_SOCKET; }
    static void Close(Type& s) noexcept { closesocket(s); }
};
using UniqueSocket = UniqueAny<SocketTraits>;

struct AddrInfoTraits {
    using Type = ADDRINFOW*;
    static Type Invalid() noexcept { return nullptr; }
    static bool IsValid(const Type& list) noexcept { return list != nullptr; }
    static void Close(Type& list) noexcept { FreeAddrInfoW(list); }
};
using UniqueAddrInfo = UniqueAny<AddrInfoTraits>;

}  // namespace common::win
