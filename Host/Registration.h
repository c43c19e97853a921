// /RegServer and /UnregServer: the per-user class registration that lets COM start this host for
// CreateObject("FTP.API") without administrator rights.
#pragma once

#include <string>

namespace host {

// Writes ProgID, CLSID and LocalServer32 (this exe) for the current user. Returns an error text, empty on success.
// Also registers the in-process helper (FtpApiClient.dll) when it lies beside the exe, and removes a stale
// registration of it when it does not.
std::wstring RegisterServer(const std::wstring& exePath);
// Removes what RegisterServer wrote. Returns an error text, empty on success.
std::wstring UnregisterServer();
// Removes the in-process helper's class only: the host then marshals its object the standard way.
void UnregisterClient();

}  // namespace host
