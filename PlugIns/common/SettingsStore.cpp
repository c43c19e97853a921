// The store's three operations with their exact messages. Every operation traps everything: a settings
// failure is shown and the program goes on.
#include "SettingsStore.h"

#include <algorithm>
#include <array>
#include <exception>
#include <new>
#include <stdexcept>

#include "Convert.h"
#include "Failure.h"
#include "Text.h"

namespace common {

namespace {

const std::string kSection = "Settings";

}  // namespace

std::wstring DefaultToText(const SettingDefault& value) {
    struct Visitor {
        std::wstring operator()(std::monostate) const { return {}; }
        std::wstring operator()(const std::wstring& text) const { return text; }
        std::wstring operator()(bool b) const { return b ? L"True" : L"False"; }
        std::wstring operator()(float f) const { return SingleToText(f); }
        std::wstring operator()(NullValue) const { throw std::runtime_error("Invalid use of Null"); }
    };
    return std::visit(Visitor{}, value);
}

SettingsStore::SettingsStore(ProfileFile& profile, CodePage& codePage, ShowMessage showMessage)
    : profile_(profile), codePage_(codePage), showMessage_(std::move(showMessage)) {}

void SettingsStore::Show(const std::wstring& text) noexcept {
    try {
        if (showMessage_) {
            showMessage_(text);
        }
    } catch (...) {
        // A message that cannot be shown must not turn into a failure of the settings operation.
    }
}

void SettingsStore::ShowCurrentError(const wchar_t* prefix) noexcept {
    try {
        Show(prefix + DescribeCurrentException());
    } catch (...) {
        // Not even the message could be built (out of memory): there is nothing left to tell.
    }
}

void SettingsStore::SetINIFileName(const std::wstring& Filename) {
    try {
        IniFileName_ = Filename;  // assignment is all-or-nothing: on failure the old path stays
    } catch (...) {
        ShowCurrentError(L"Error in SetIniFileName: ");
    }
}

std::wstring SettingsStore::GetValue(const std::wstring& KeyName, const SettingDefault& DefaultVal) {
    try {
        std::array<char, kBufferLength> buffer{};
        const std::string def = codePage_.ToAnsi(DefaultToText(DefaultVal));
        const std::uint32_t count = profile_.GetPrivateProfileStringA(
            kSection, codePage_.ToAnsi(KeyName), def, buffer.data(), kBufferSize, codePage_.ToAnsi(IniFileName_));
        if (count < 1) {
            return {};
        }
        // The count is of 8-bit characters; converting exactly those also holds for multi-byte code pages.
        return codePage_.FromAnsi(std::string_view(buffer.data(), std::min(count, kBufferSize - 1)));
    } catch (...) {
        ShowCurrentError(L"Error reading settings ");
        return {};
    }
}

void SettingsStore::SetValue(const std::wstring& KeyName, const std::wstring& Value) {
    try {
        if (IniFileName_.empty()) {
            Show(L"SetValue() called before SetINIFileName()");
            return;
        }
        if (!profile_.WritePrivateProfileStringA(kSection, codePage_.ToAnsi(KeyName), codePage_.ToAnsi(Value),
                                                 codePage_.ToAnsi(IniFileName_))) {
            Show(L"Failed to set " + KeyName + L" to " + Value);
        }
    } catch (...) {
        ShowCurrentError(L"Error in Saving settings ");
    }
}

}  // namespace common
