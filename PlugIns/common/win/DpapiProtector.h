// Keeps a secret out of a settings file in the clear: the per-user data-protection facility (DPAPI) of
// Windows, its output stored as one line of Base64.
//
// How to use:
//   common::win::DpapiProtector protector;
//   std::wstring stored = protector.Protect(password);            // empty only if DPAPI itself fails
//   std::wstring plain = protector.Unprotect(stored).value_or(stored);
//
// The settings store gives back at most 1022 characters of a value, so the protected form is kept compact:
// the secret is protected as UTF-8 (half the bytes of UTF-16 for the usual password) under its own
// description, which marks the form. Forms written earlier (UTF-16 under kLegacyDescription) are still
// read. A caller still checks the length of what Protect gives against what its store can read back.
#pragma once

#include "SecretProtector.h"

namespace common::win {

class DpapiProtector final : public SecretProtector {
public:
    // The descriptions DPAPI keeps inside every protected form (they are not secret): the compact form
    // holds UTF-8; the form of earlier versions, and of a text UTF-8 cannot carry, holds UTF-16.
    static constexpr const wchar_t* kUtf8Description = L"Quorvel plug-in setting, UTF-8";
    static constexpr const wchar_t* kLegacyDescription = L"Quorvel plug-in setting";

    // The Base64 form, without line breaks, of the text protected for the current user. Never the plain
    // text: when the facility fails it gives the empty text, so a secret is dropped rather than exposed.
    std::wstring Protect(const std::wstring& plain) override;
    // The plain text, or nothing when stored is not Base64, does not unprotect for this user, or carries a
    // description of neither form (not one of ours, or damaged where the facility does not check).
    std::optional<std::wstring> Unprotect(const std::wstring& stored) override;
};

}  // namespace common::win
