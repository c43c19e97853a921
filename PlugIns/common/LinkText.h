// How text that arrived from outside (a drop, a link a client handed the host) may be shown, logged or
// traced: never with a password in it, and never so long or so many lines that a message box or a list
// line cannot be used. Shared by Flingpad and the reference host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// The text with every "user:password@" shape reduced to "user:***@", wherever it stands: in a link that
// parses, in a malformed one ("ftp:/u:pw@h", "u:pw@h/f"), or in the second of several links. A password
// may hold "@", ":" or "/" unencoded, so the mask reaches to the last "@" before the end of the host part;
// when in doubt more is hidden rather than less. Everything else is left as it stands.
std::wstring MaskPasswords(std::wstring_view text);

// At most this many characters of outside text are quoted in a message or a line of a list.
inline constexpr std::size_t kQuoteLength = 200;

// The text to quote in a message: passwords masked first (so a cut can never leave half a password
// behind), each control character (line breaks, tabs, NUL) shown as one space so the quote stays one line,
// and cut after maxLength characters with "..." added. A surrogate pair is never cut in half.
std::wstring QuoteForMessage(std::wstring_view text, std::size_t maxLength = kQuoteLength);

}  // namespace common
