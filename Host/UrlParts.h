// Splitting of the links clients hand the host (drop windows pass whatever a browser dragged), and the
// one rule for file names that may reach a transfer. Portable: no Win32 here, so it can be tested alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct UrlParts {
    std::wstring scheme;    // lower case
    std::wstring host;      // without the brackets of an IPv6 literal
    std::int32_t port = 0;  // explicit, else the scheme's default (0 for an unknown scheme)
    std::wstring user;      // percent-decoded; empty when the link has none
    std::wstring password;  // percent-decoded
    bool hasUser = false;
    std::wstring directory;  // percent-decoded path up to the last "/": "/" or "/a/b"
    std::wstring filename;   // percent-decoded last path segment, may be empty
};

// True when text is scheme://[user[:password]@]host[:port][/path] with a non-empty host and a valid port.
bool ParseUrl(std::wstring_view text, UrlParts& out);

// The text with the password of every "user:password@" shape replaced by "***" (several links, malformed
// ones, no scheme), for anything shown, logged or traced; other text unchanged.
std::wstring MaskUrlPassword(std::wstring_view text);

// A link as the window and the log show it: password masked, one line, and cut with "..." when it is
// longer than a line of a list can usefully show.
std::wstring ShowLink(std::wstring_view text);

// The one link a client asked to queue: the text without the line breaks a drag may leave at its end.
// Nothing when a line break stands inside it, since that text is several links (or none), never one.
std::optional<std::wstring> OneLink(std::wstring_view text);

// A name a listing may hand to a transfer: not empty, not "." or "..", no "/", "\\" or ":" and no
// control characters (which would end an FTP command early).
bool IsSafeFileName(std::wstring_view name);

// Text that may go into one FTP command line: no CR, LF or NUL.
bool IsSafeCommandText(std::wstring_view text);

}  // namespace host
