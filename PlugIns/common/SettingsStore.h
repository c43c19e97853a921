// The settings store both programs carry: named text values in the one section "Settings" of an INI-kind
// file. Portable; the profile-file functions and the code page come in through small interfaces so the
// same store runs on the real Win32 functions and, natively, on a portable implementation of them.
//
// How to use (Windows; see win/Win32Profile.h):
//   common::win::Win32ProfileFile profile;  common::win::AnsiCodePage codePage;
//   common::SettingsStore store(profile, codePage, [](const std::wstring& text) { /* message box */ });
//   store.SetINIFileName(folder + L"\\Mirror.Ini");
//   std::wstring port = store.GetValue(L"Port", std::wstring(L"21"));
//   store.SetValue(L"Port", port);
// No exception leaves the store: every failure becomes one message through ShowMessage.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace common {

// The two profile-file operations with the platform's 8-bit texts and results. The methods carry the
// names of the Win32 functions they stand for (the "A" forms are real functions, not macros that
// <windows.h> would rewrite).
class ProfileFile {
public:
    virtual ~ProfileFile() = default;
    // Copies the value, or def when file, section or key is missing, into buffer: at most size - 1
    // characters and a terminating zero. Returns the count copied without the zero. Present-but-empty gives 0.
    virtual std::uint32_t GetPrivateProfileStringA(const std::string& section,
                                                   const std::string& key,
                                                   const std::string& def,
                                                   char* buffer,
                                                   std::uint32_t size,
                                                   const std::string& file) = 0;
    // True on success (the Win32 function's non-zero status).
    virtual bool WritePrivateProfileStringA(const std::string& section,
                                            const std::string& key,
                                            const std::string& value,
                                            const std::string& file) = 0;
};

// The system's 8-bit code page: characters it lacks become '?' and so do not survive the round trip.
// May throw when the system cannot convert at all; the store reports that like any other error.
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

// The platform's rule for turning a default into text: left out gives the empty text, text unchanged,
// "True"/"False", shortest decimal text with up to 7 significant digits ("3090", "1275.5").
// Throws std::runtime_error("Invalid use of Null") for a null.
std::wstring DefaultToText(const SettingDefault& value);

class SettingsStore {
public:
    using ShowMessage = std::function<void(const std::wstring& text)>;

    SettingsStore(ProfileFile& profile, CodePage& codePage, ShowMessage showMessage);

    void SetINIFileName(const std::wstring& Filename);
    std::wstring GetValue(const std::wstring& KeyName, const SettingDefault& DefaultVal = std::monostate{});
    void SetValue(const std::wstring& KeyName, const std::wstring& Value);

    const std::wstring& IniFileName() const { return IniFileName_; }

    static constexpr std::uint32_t kBufferLength = 1024;
    static constexpr std::uint32_t kBufferSize = kBufferLength - 1;  // what the profile function is told
    // Whether GetValue gives the value back whole: a longer one comes back cut, which the programs must not
    // save (a cut password or directory is one nobody typed). Counted in characters, which is exact for the
    // single-byte code pages; a multi-byte code page may still cut a value this lets through.
    static bool ReadsBackWhole(std::wstring_view value) { return value.size() <= kBufferSize - 1; }

private:
    void Show(const std::wstring& text) noexcept;
    // Inside a catch block: shows prefix followed by the description of the exception being handled.
    void ShowCurrentError(const wchar_t* prefix) noexcept;

    ProfileFile& profile_;
    CodePage& codePage_;
    ShowMessage showMessage_;
    std::wstring IniFileName_;
};

}  // namespace common
