// Per-user class registration under HKCU\Software\Classes; see Registration.h.
#include "Registration.h"

#include <windows.h>

#include "ClientClass.h"
#include "ComHelpers.h"
#include "FtpApiObject.h"
#include "Unique.h"

namespace host {
namespace {

const std::wstring kClassesRoot = L"Software\\Classes\\";

LSTATUS SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    HKEY created = nullptr;
    const LSTATUS status = RegCreateKeyExW(root, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                           nullptr, &created, nullptr);
    if (status != ERROR_SUCCESS) {
        return status;  // a failed call leaves no key to close
    }
    const common::win::UniqueRegKey h(created);
    return RegSetValueExW(h.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

LSTATUS WriteClass(HKEY root, const std::wstring& exePath) {
    const std::wstring clsidKey = kClassesRoot + L"CLSID\\" + kClsidText;
    const std::wstring progIdKey = kClassesRoot + kProgId;
    LSTATUS status = SetValue(root, progIdKey, nullptr, L"FTP.API automation host");
    if (status == ERROR_SUCCESS) {
        status = SetValue(root, progIdKey + L"\\CLSID", nullptr, kClsidText);
    }
    if (status == ERROR_SUCCESS) {
        status = SetValue(root, clsidKey, nullptr, L"FTP.API automation host");
    }
    if (status == ERROR_SUCCESS) {
        status = SetValue(root, clsidKey + L"\\LocalServer32", nullptr, L"\"" + exePath + L"\"");
    }
    if (status == ERROR_SUCCESS) {
        status = SetValue(root, clsidKey + L"\\ProgID", nullptr, kProgId);
    }
    return status;
}

void DeleteClass(HKEY root) {
    RegDeleteTreeW(root, (kClassesRoot + L"CLSID\\" + kClsidText).c_str());
    // The ProgID key goes only while it still names our class: another server may have taken the name.
    wchar_t clsid[64] = {};
    DWORD size = sizeof clsid;
    if (RegGetValueW(root, (kClassesRoot + kProgId + L"\\CLSID").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, clsid,
                     &size) == ERROR_SUCCESS &&
        _wcsicmp(clsid, kClsidText) == 0) {
        RegDeleteTreeW(root, (kClassesRoot + kProgId).c_str());
    }
}

// Whether COM's merged view of the classes (HKEY_CLASSES_ROOT) shows our registration with this exe.
bool ClassesRootShows(const std::wstring& exePath) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(kProgId) + L"\\CLSID").c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS ||
        _wcsicmp(value, kClsidText) != 0) {
        return false;
    }
    size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClsidText + L"\\LocalServer32").c_str(), nullptr,
                     RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return false;
    }
    return _wcsicmp(value, (L"\"" + exePath + L"\"").c_str()) == 0;
}

// The in-process helper's class, registered from the DLL beside the exe; see ClientClass.h.
LSTATUS WriteClientClass(HKEY root, const std::wstring& dllPath) {
    const std::wstring key = kClassesRoot + L"CLSID\\" + kClientClsidText;
    LSTATUS status = SetValue(root, key, nullptr, L"FTP.API in-process client");
    if (status == ERROR_SUCCESS) {
        status = SetValue(root, key + L"\\InprocServer32", nullptr, dllPath);
    }
    if (status == ERROR_SUCCESS) {
        // Created in the caller's own apartment, whichever kind: the proxy it holds belongs there.
        status = SetValue(root, key + L"\\InprocServer32", L"ThreadingModel", L"Both");
    }
    return status;
}

void DeleteClientClass(HKEY root) {
    RegDeleteTreeW(root, (kClassesRoot + L"CLSID\\" + kClientClsidText).c_str());
}

bool ClassesRootShowsClient(const std::wstring& dllPath) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value;
    return RegGetValueW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClientClsidText + L"\\InprocServer32").c_str(),
                        nullptr, RRF_RT_REG_SZ, nullptr, value, &size) == ERROR_SUCCESS &&
           _wcsicmp(value, dllPath.c_str()) == 0;
}

// The helper only speeds clients up, so a host without it (not built, or not registrable) still registers:
// the host then marshals its object the standard way.
void RegisterClient(const std::wstring& exePath) {
    const std::wstring dllPath = exePath.substr(0, exePath.find_last_of(L"\\/") + 1) + kClientDllName;
    const DWORD attributes = GetFileAttributesW(dllPath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        UnregisterClient();
        return;
    }
    if (WriteClientClass(HKEY_CURRENT_USER, dllPath) == ERROR_SUCCESS && !ClassesRootShowsClient(dllPath)) {
        // The same fallback as for the server's class, for Wine.
        WriteClientClass(HKEY_LOCAL_MACHINE, dllPath);
    }
}

}  // namespace

void UnregisterClient() {
    DeleteClientClass(HKEY_CURRENT_USER);
    DeleteClientClass(HKEY_LOCAL_MACHINE);
}

std::wstring RegisterServer(const std::wstring& exePath) {
    LSTATUS status = WriteClass(HKEY_CURRENT_USER, exePath);
    if (status != ERROR_SUCCESS) {
        return L"Cannot register FTP.API for the current user: " +
               common::win::Win32ErrorText(static_cast<DWORD>(status));
    }
    // Windows merges HKCU\Software\Classes into the classes COM reads; Wine (8.0) reads only the
    // machine's. There, and only there, the machine-wide key is what makes the class reachable.
    if (!ClassesRootShows(exePath)) {
        status = WriteClass(HKEY_LOCAL_MACHINE, exePath);
        if (status != ERROR_SUCCESS || !ClassesRootShows(exePath)) {
            return L"FTP.API was registered for the current user, but COM does not see it";
        }
    }
    RegisterClient(exePath);
    return std::wstring();
}

std::wstring UnregisterServer() {
    DeleteClass(HKEY_CURRENT_USER);
    // The machine-wide copy that registration may have had to add; removal fails harmlessly without rights.
    DeleteClass(HKEY_LOCAL_MACHINE);
    UnregisterClient();
    return std::wstring();
}

}  // namespace host
