// The settings store's Windows side: the real profile-file functions and the system's 8-bit code page.
// No <windows.h> here, so program code can include this beside headers that declare names Win32 macros
// would rewrite.
#pragma once

#include "SettingsStore.h"

namespace common::win {

// GetPrivateProfileStringA / WritePrivateProfileStringA as they stand.
class Win32ProfileFile final : public ProfileFile {
public:
    std::uint32_t GetPrivateProfileStringA(const std::string& section,
                                           const std::string& key,
                                           const std::string& def,
                                           char* buffer,
                                           std::uint32_t size,
                                           const std::string& file) override;
    bool WritePrivateProfileStringA(const std::string& section,
                                    const std::string& key,
                                    const std::string& value,
                                    const std::string& file) override;
};

// The system's ANSI code page (CP_ACP). Characters it lacks become '?': no look-alike substitution, so a
// path can never turn into another path and both implementations of the store agree.
class AnsiCodePage final : public CodePage {
public:
    std::string ToAnsi(std::wstring_view text) override;
    std::wstring FromAnsi(std::string_view text) override;
};

}  // namespace common::win
