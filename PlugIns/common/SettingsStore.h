// The settings store both programs carry: named text values in the one section "Settings" of an INI-kind
// file. Portable; the profile-file functions and the code page come in through small interfaces so the
// same store runs on the real Win32 functions and, natively, on a portable implementation of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace common {

// The two profile-file operations with the platform's 8-bit texts and results
// (GetPrivateProfileStringA / WritePrivateProfileStringA).
class ProfileFile {
public:
    virtual ~ProfileFile() = default;
    // Copies the value, or def when file, section or key is missing, into buffer: at most size - 1
    // characters and a terminating zero. Returns the count copied without the zero. Present-but-empty gives 0.
    virtual std::uint32_t GetPrivateProfileString(const std::string& section, const std::string& key,
                                                  const std::string& def, char* buffer, std::uint32_t size,
                                                  const std::string& file) = 0;
    // Non-zero (true) on success.
    virtual bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                           const std::string& value, const std::string& file) = 0;
};

// The system's 8-bit code page: characters it lacks do not survive the round trip.
class CodePage {
public:
    virtual ~CodePage() = default;
    virtual std::string ToAnsi(std::wstring_view text) = 0;
    virtual std::wstring FromAnsi(std::string_view text) = 0;
};

// A default passed to GetValue: left out, a text, a Boolean, a single-precision number, or a null
// (which cannot be turned into text: "Error reading settings ...").
struct NullValue {};
using SettingDefault = std::variant<std::monostate, std::wstring, bool, float, NullValue>;

// The platform's rule for turning a default into text: text unchanged, "True"/"False", decimal text
// ("3090", "1275.5"). Throws std::runtime_error for a null.
std::wstring DefaultToText(const SettingDefault& value);

class SettingsStore {
public:
    using ShowMessage = std::function<void(const std::wstring& text)>;

    SettingsStore(ProfileFile& profile, CodePage& codePage, ShowMessage showMessage);

    void SetINIFileName(const std::wstring& Filename);
    std::wstring GetValue(const std::wstring& KeyName, const SettingDefault& DefaultVal = std::monostate{});
    void SetValue(const std::wstring& KeyName, const std::wstring& Value);

    const std::wstring& IniFileName() const { return IniFileName_; }

private:
    ProfileFile& profile_;
    CodePage& codePage_;
    ShowMessage showMessage_;
    std::wstring IniFileName_;
};

// The portable profile-file implementation (same format and results as the Win32 functions) and a
// portable stand-in for the system code page (Windows-1252).
std::unique_ptr<ProfileFile> MakePortableProfileFile();
std::unique_ptr<CodePage> MakeWindows1252CodePage();

}  // namespace common
