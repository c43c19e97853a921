// /RegServer and /UnregServer: the per-user class registration that lets COM start this host for
// CreateObject("FTP.API") without administrator rights.
#pragma once

#include <string>

namespace host {

// Writes ProgID, CLSID and LocalServer32 (this exe) for the current user. Returns an error text, empty on success.
std::wstring RegisterServer(const std::wstring& exePath);
// Removes what RegisterServer wrote. Returns an error text, empty on success.
std::wstring UnregisterServer();

}  // namespace host
