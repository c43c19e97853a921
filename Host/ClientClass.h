// The class of the host's in-process helper (FtpApiClient.dll, built beside FtpApiHost.exe): registered by
// the host's /RegServer under InprocServer32 and named by the host as the unmarshaler of its object.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace host {

// {6281F446-6362-4E5E-888B-4E0FA46CDBEF}
inline constexpr CLSID kClsidFtpApiClient = {0x6281f446,
                                             0x6362,
                                             0x4e5e,
                                             {0x88, 0x8b, 0x4e, 0x0f, 0xa4, 0x6c, 0xdb, 0xef}};
inline constexpr wchar_t kClientClsidText[] = L"{6281F446-6362-4E5E-888B-4E0FA46CDBEF}";
inline constexpr wchar_t kClientDllName[] = L"FtpApiClient.dll";

}  // namespace host
