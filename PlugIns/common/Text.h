// Text helpers shared by the portable logic of both programs (wchar_t is 16-bit on Windows, 32-bit on Linux).
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string ToUtf8(std::wstring_view text);
std::wstring FromUtf8(std::string_view text);

// Removes leading and trailing space characters (U+0020) only: tabs and line breaks stay.
std::wstring TrimSpaces(std::wstring_view text);

// Upper case for comparing names without regard to case, the one case fold of both programs: A-Z and the
// Latin-1 letters, so that the result does not depend on the platform's locale.
std::wstring UpperName(std::wstring_view name);

}  // namespace common
