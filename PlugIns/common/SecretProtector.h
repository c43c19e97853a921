// Keeps secrets (the mirror password) out of settings files in the clear. Windows: DPAPI for the current
// user, stored as Base64 text; tests use a fake.
#pragma once

#include <optional>
#include <string>

namespace common {

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The printable protected form of plain.
    virtual std::wstring Protect(const std::wstring& plain) = 0;
    // The plain text, or nothing when stored is not a protected form this user can open.
    virtual std::optional<std::wstring> Unprotect(const std::wstring& stored) = 0;
};

}  // namespace common
