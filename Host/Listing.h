// Directory entries as the host hands them out, the one date text both sides use, and the parsing of
// FTP listing lines into entries. Portable, so the parsers can be tested on their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Entry types of GetDirItem selector 0.
inline constexpr std::int32_t kTypeFile = 0;
inline constexpr std::int32_t kTypeDirectory = 1;
inline constexpr std::int32_t kTypeOther = 2;  // links, devices: clients skip them

struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct DirEntry {
    std::wstring name;
    std::int32_t type = kTypeFile;
    std::int64_t size = 0;
    std::wstring date;  // "YYYY-MM-DD HH:MM:SS" UTC, empty when unknown
};

using Listing = std::vector<DirEntry>;

// "YYYY-MM-DD HH:MM:SS".
std::wstring FormatDate(const DateTime& t);
// Reads FormatDate's text (seconds may be left out); nullopt for anything else or an impossible date.
std::optional<DateTime> ParseDateText(std::wstring_view text);
// The FTP time-val "YYYYMMDDHHMMSS[.sss]" of MLSD, MDTM and MFMT.
std::optional<DateTime> ParseTimeVal(std::string_view text);
std::string FormatTimeVal(const DateTime& t);

// One MLSD line ("fact=value;...; name"). nullopt for the entries of the directory itself and its
// parent ("cdir", "pdir"), which the sides add in their own way, and for a line that cannot be read (a
// file without a readable size among them); *unreadable then tells the second kind from the first.
std::optional<DirEntry> ParseMlsdLine(std::string_view line, bool* unreadable = nullptr);

// One line of a Unix-style LIST. Dates there have no seconds, and recent ones no year: nowYear is the
// year of "now" in UTC, a date more than a day in the future is taken as last year's. nullopt for "."
// and "..", an empty line and the "total" line, and for a line that cannot be read, which *unreadable
// tells apart.
std::optional<DirEntry> ParseListLine(std::string_view line, const DateTime& now, bool* unreadable = nullptr);

// Why Windows cannot create a file of this name in a folder (empty when it can): a device name (CON,
// aux.txt, COM1, ...), a character Windows refuses (<>:"/\|?* and control characters), a trailing dot or
// space, a name longer than 255 characters. A download under such a name would fail, land under another
// name or, for a device name, write to the device.
std::wstring WindowsNameProblem(std::wstring_view name);

}  // namespace host
