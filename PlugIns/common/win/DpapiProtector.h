// Keeps a secret out of a settings file in the clear: the per-user data-protection facility (DPAPI) of
// Windows, its output stored as one line of Base64.
//
// How to use:
//   common::win::DpapiProtector protector;
//   std::wstring stored = protector.Protect(password);            // empty only if DPAPI itself fails
//   std::wstring plain = protector.Unprotect(stored).value_or(stored);
#pragma once

#include "SecretProtector.h"

namespace common::win {

class DpapiProtector final : public SecretProtector {
public:
    // The description DPAPI keeps inside every protected form (it is not secret).
    static constexpr const wchar_t* kDescription = L"Quorvel plug-in setting";

    // The Base64 form, without line breaks, of the text protected for the current user. Never the plain
    // text: when the facility fails it gives the empty text, so a secret is dropped rather than exposed.
    std::wstring Protect(const std::wstring& plain) override;
    // The plain text, or nothing when stored is not Base64 or does not unprotect for this user.
    std::optional<std::wstring> Unprotect(const std::wstring& stored) override;
};

}  // namespace common::win
