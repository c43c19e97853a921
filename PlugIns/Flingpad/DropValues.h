// The small text rules of the drop handling, kept apart from frmMain so each can be tested on its own.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace flingpad {

// Whether two directory texts name the same directory as far as text can tell: letter case, the kind
// of slash and trailing slashes do not count.
bool SameDirectory(std::wstring_view a, std::wstring_view b);

// The link with the password of "scheme://user:password@..." replaced by "***", for messages.
std::wstring MaskUrlPassword(std::wstring_view link);

// The text to show for an error: a host error's description, or what any other exception says.
std::wstring DescribeError(const std::exception& e);

}  // namespace flingpad
