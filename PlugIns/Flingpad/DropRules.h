// The small text rules of the drop handling, kept apart from frmMain so each can be tested on its own.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace flingpad {

// Whether two directory texts name the same directory as far as text can tell: letter case, the kind
// of slash and trailing slashes do not count.
bool SameDirectory(std::wstring_view a, std::wstring_view b);

// The text with the password of every "user:password@" shape in it replaced by "***", for messages.
std::wstring MaskUrlPassword(std::wstring_view link);

// Dropped text (or an error that may quote it) as a message shows it: passwords masked, one line, at most
// common::kQuoteLength characters and "...". A drop can be any size; a message box must fit the screen.
std::wstring QuoteDropped(std::wstring_view text);

// The text to show for an error: a host error's description, or what any other exception says.
std::wstring DescribeError(const std::exception& e);

}  // namespace flingpad
