// CryptProtectData / CryptUnprotectData for the current user, never with UI, and Base64 through crypt32.
#include <windows.h>
#include <wincrypt.h>

#include "DpapiProtector.h"

#include <cstring>
#include <vector>

namespace common::win {

namespace {

// DPAPI hands out LocalAlloc'ed memory; this frees it, wiping it first when it held a secret.
class LocalBlob {
public:
    LocalBlob() noexcept = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (blob.pbData) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    DATA_BLOB blob{};
};

}  // namespace

std::wstring DpapiProtector::Protect(const std::wstring& plain) {
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(plain.data()))};
    LocalBlob out;
    if (!CryptProtectData(&in, kDescription, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return {};
    }
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringW(out.blob.pbData, out.blob.cbData, flags, nullptr, &length) || length == 0) {
        return {};
    }
    std::wstring text(length, L'\0');
    if (!CryptBinaryToStringW(out.blob.pbData, out.blob.cbData, flags, text.data(), &length)) {
        return {};
    }
    text.resize(length);  // the second call counts without the terminating zero
    return text;
}

std::optional<std::wstring> DpapiProtector::Unprotect(const std::wstring& stored) {
    if (stored.empty()) {
        return std::nullopt;
    }
    const DWORD length = static_cast<DWORD>(stored.size());
    DWORD size = 0;
    if (!CryptStringToBinaryW(stored.c_str(), length, CRYPT_STRING_BASE64, nullptr, &size, nullptr, nullptr) ||
        size == 0) {
        return std::nullopt;
    }
    std::vector<BYTE> bytes(size);
    if (!CryptStringToBinaryW(stored.c_str(), length, CRYPT_STRING_BASE64, bytes.data(), &size, nullptr, nullptr)) {
        return std::nullopt;
    }
    DATA_BLOB in{size, bytes.data()};
    LocalBlob out;
    LPWSTR description = nullptr;
    const BOOL ok =
        CryptUnprotectData(&in, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
    if (description) {
        LocalFree(description);
    }
    if (!ok || out.blob.cbData % sizeof(wchar_t) != 0) {
        return std::nullopt;
    }
    std::wstring plain(out.blob.cbData / sizeof(wchar_t), L'\0');
    if (!plain.empty()) {
        std::memcpy(plain.data(), out.blob.pbData, out.blob.cbData);
    }
    return plain;
}

}  // namespace common::win
