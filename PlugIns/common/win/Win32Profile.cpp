// The Win32 profile-file functions and CP_ACP conversions behind the settings store.
#include <windows.h>

#include "Win32Profile.h"

#include <stdexcept>

namespace common::win {

// Each argument goes through as its c_str. The count returned is what the Win32 function copied
// into buffer, not counting the terminating zero, and size is the buffer's capacity in chars.
std::uint32_t Win32ProfileFile::GetPrivateProfileStringA(const std::string& section,
                                                         const std::string& key,
                                                         const std::string& def,
                                                         char* buffer,
                                                         std::uint32_t size,
                                                         const std::string& file) {
    return ::GetPrivateProfileStringA(section.c_str(), key.c_str(), def.c_str(), buffer, size, file.c_str());
}

bool Win32ProfileFile::WritePrivateProfileStringA(const std::string& section,
                                                  const std::string& key,
                                                  const std::string& value,
                                                  const std::string& file) {
    // Comparing with FALSE turns the Win32 BOOL into bool, so any nonzero result counts as
    // success.
    return ::WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != FALSE;
}

std::string AnsiCodePage::ToAnsi(std::wstring_view text) {
    // Empty input returns at once: a zero length would make WideCharToMultiByte fail and end in
    // the throw below.
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // Two passes: the first call, with no buffer, asks how many bytes are needed, and the second
    // fills a string of exactly that size. The explicit length means no terminating zero is
    // counted or written.
    const int needed =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, nullptr, 0, nullptr, nullptr);
    // For non-empty input, a count of zero or less means the conversion failed, reported as a
    // runtime_error with this message.
    if (needed <= 0) {
        throw std::runtime_error("Invalid procedure call or argument");
    }
    std::string out(static_cast<std::size_t>(needed), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), length, out.data(), needed, nullptr, nullptr) !=
        needed) {
        throw std::runtime_error("Invalid procedure call or argument");
    }
    return out;
}

std::wstring AnsiCodePage::FromAnsi(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = static_cast<int>(text.size());
    // No MB_ERR_INVALID_CHARS here, so bytes with no exact mapping do not make the call fail; only
    // a failed call throws.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (needed <= 0) {
        throw std::runtime_error("Invalid procedure call or argument");
    }
    std::wstring out(static_cast<std::size_t>(needed), L'\0');
    if (MultiByteToWideChar(CP_ACP, 0, text.data(), length, out.data(), needed) != needed) {
        throw std::runtime_error("Invalid procedure call or argument");
    }
    return out;
}

}  // namespace common::win
