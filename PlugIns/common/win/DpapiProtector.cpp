// CryptProtectData / CryptUnprotectData for the current user, never with UI, and Base64 through crypt32.
#include <windows.h>
#include <wincrypt.h>

#include "DpapiProtector.h"
#include "Unique.h"

#include <cstring>
#include <cwchar>
#include <string>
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

// Bytes that held a secret, wiped when they go.
class SecretBytes {
public:
    SecretBytes() = default;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() {
        if (!bytes.empty()) {
            SecureZeroMemory(bytes.data(), bytes.size());
        }
    }
    std::vector<char> bytes;
};

// The UTF-8 form of plain, or false when plain is not valid UTF-16 (a lone surrogate), which UTF-8
// cannot carry unchanged.
bool ToUtf8(const std::wstring& plain, SecretBytes& out) {
    if (plain.empty()) {
        return true;
    }
    const int length = static_cast<int>(plain.size());
    const int needed =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, plain.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    out.bytes.resize(static_cast<std::size_t>(needed));
    return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, plain.data(), length, out.bytes.data(), needed, nullptr,
                               nullptr) == needed;
}

std::optional<std::wstring> FromUtf8(const BYTE* bytes, DWORD size) {
    if (size == 0) {
        return std::wstring();
    }
    const auto* text = reinterpret_cast<const char*>(bytes);
    const int length = static_cast<int>(size);
    const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring plain(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, plain.data(), needed) != needed) {
        return std::nullopt;
    }
    return plain;
}

std::wstring ToBase64(const DATA_BLOB& blob) {
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;
    if (!CryptBinaryToStringW(blob.pbData, blob.cbData, flags, nullptr, &length) || length == 0) {
        return {};
    }
    std::wstring text(length, L'\0');
    if (!CryptBinaryToStringW(blob.pbData, blob.cbData, flags, text.data(), &length)) {
        return {};
    }
    text.resize(length);  // the second call counts without the terminating zero
    return text;
}

}  // namespace

std::wstring DpapiProtector::Protect(const std::wstring& plain) {
    SecretBytes utf8;
    // UTF-8 is the shorter form but for text mostly of three-byte characters (Chinese, Japanese, ...).
    const bool compact = ToUtf8(plain, utf8) && utf8.bytes.size() <= plain.size() * sizeof(wchar_t);
    // DPAPI refuses a null pointer even for no bytes.
    static BYTE nothing = 0;
    DATA_BLOB in{0, &nothing};
    if (!compact) {
        in = DATA_BLOB{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                       reinterpret_cast<BYTE*>(const_cast<wchar_t*>(plain.data()))};
    } else if (!utf8.bytes.empty()) {
        in = DATA_BLOB{static_cast<DWORD>(utf8.bytes.size()), reinterpret_cast<BYTE*>(utf8.bytes.data())};
    }
    LocalBlob out;
    if (!CryptProtectData(&in, compact ? kUtf8Description : kLegacyDescription, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return {};
    }
    return ToBase64(out.blob);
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
    const UniqueLocalMemory descriptionOwner(description);
    const bool utf8 = description && std::wcscmp(description, kUtf8Description) == 0;
    const bool legacy = description && std::wcscmp(description, kLegacyDescription) == 0;
    if (!ok || !(utf8 || legacy)) {
        return std::nullopt;
    }
    if (utf8) {
        return FromUtf8(out.blob.pbData, out.blob.cbData);
    }
    // The form of earlier versions, and of text UTF-8 cannot carry: UTF-16 as it stood in memory.
    if (out.blob.cbData % sizeof(wchar_t) != 0) {
        return std::nullopt;
    }
    std::wstring plain(out.blob.cbData / sizeof(wchar_t), L'\0');
    if (!plain.empty()) {
        std::memcpy(plain.data(), out.blob.pbData, out.blob.cbData);
    }
    return plain;
}

}  // namespace common::win
