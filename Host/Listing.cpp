// Date texts and FTP listing lines; see Listing.h.
#include "Listing.h"

#include <cstdio>
#include <cstring>

#include "Text.h"

namespace host {
namespace {

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool IsLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Years 1601 to 9999 are accepted. The second may be 60, which allows a leap second. Example:
// 2023-02-29 checks against 28 days and fails, while 2024-02-29 gets 29 and passes.
bool IsValid(const DateTime& t) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.year < 1601 || t.year > 9999 || t.month < 1 || t.month > 12 || t.day < 1) {
        return false;
    }
    const int days = kDays[t.month - 1] + (t.month == 2 && IsLeap(t.year) ? 1 : 0);
    return t.day <= days && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 &&
           t.second < 61;
}

// Reads exactly n digits at text[pos].
bool ReadDigits(std::string_view text, size_t pos, size_t n, int& value) {
    // The range is checked before any character is read. On failure, value may be partly written.
    if (pos + n > text.size()) {
        return false;
    }
    value = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// Only text is folded, and only A-Z, so prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') {
            a = static_cast<char>(a - 'A' + 'a');
        }
        if (a != prefix[i]) {
            return false;
        }
    }
    return true;
}

// Splits off count fields, with runs of blanks between them. Each field must be followed by a
// blank, otherwise the result is an empty vector. Example: "-rw-r--r-- 1 u g 42 Jan 5 2024 a b"
// gives 8 fields and rest "a b". Fields are never empty, because the blanks before them are
// skipped.
std::vector<std::string_view> SplitFields(std::string_view line, size_t count, std::string_view& rest) {
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (fields.size() < count) {
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        const size_t end = line.find(' ', pos);
        if (pos >= line.size() || end == std::string_view::npos) {
            return {};
        }
        fields.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    // Exactly one separating blank before the name: names may begin with blanks.
    rest = pos < line.size() ? line.substr(pos + 1) : std::string_view();
    return fields;
}

bool ParseInt64(std::string_view text, std::int64_t& value) {
    // At most 18 digits, so value*10 plus a digit stays below the int64 limit of about 9.2e18.
    // Signs are not accepted.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    return true;
}

}  // namespace

std::wstring FormatDate(const DateTime& t) {
    wchar_t text[32];
    // 19 characters fit the buffer, e.g. 2024-03-05 07:08:09.
    std::swprintf(text, 32, L"%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::optional<DateTime> ParseDateText(std::wstring_view wide) {
    std::string text;
    // Anything outside ASCII is rejected first, so the narrowing cast below never changes a
    // character.
    for (wchar_t c : wide) {
        if (c > 0x7f) {
            return std::nullopt;
        }
        text.push_back(static_cast<char>(c));
    }
    DateTime t;
    // The length is tested first, so every index read below is in range. Without the seconds part,
    // t.second stays 0.
    if (!(text.size() == 16 || text.size() == 19) || !ReadDigits(text, 0, 4, t.year) || text[4] != '-' ||
        !ReadDigits(text, 5, 2, t.month) || text[7] != '-' || !ReadDigits(text, 8, 2, t.day) || text[10] != ' ' ||
        !ReadDigits(text, 11, 2, t.hour) || text[13] != ':' || !ReadDigits(text, 14, 2, t.minute)) {
        return std::nullopt;
    }
    if (text.size() == 19 && (text[16] != ':' || !ReadDigits(text, 17, 2, t.second))) {
        return std::nullopt;
    }
    return IsValid(t) ? std::optional<DateTime>(t) : std::nullopt;
}

// Only the first 14 digits are read. After them, a '.' may begin a fraction, which is neither read
// nor checked. Example: "20240305070809.5" is accepted and "20240305070809Z" is not.
std::optional<DateTime> ParseTimeVal(std::string_view text) {
    DateTime t;
    if (!ReadDigits(text, 0, 4, t.year) || !ReadDigits(text, 4, 2, t.month) || !ReadDigits(text, 6, 2, t.day) ||
        !ReadDigits(text, 8, 2, t.hour) || !ReadDigits(text, 10, 2, t.minute) || !ReadDigits(text, 12, 2, t.second)) {
        return std::nullopt;
    }
    if (text.size() > 14 && text[14] != '.') {
        return std::nullopt;
    }
    return IsValid(t) ? std::optional<DateTime>(t) : std::nullopt;
}

std::string FormatTimeVal(const DateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

std::optional<DirEntry> ParseMlsdLine(std::string_view line, bool* unreadable) {
    bool ignored = false;
    bool& bad = unreadable ? *unreadable : ignored;
    bad = false;
    // The facts end at the first blank; everything after it is the name, blanks included. A line
    // with no blank, or nothing after it, counts as unreadable unless it is empty.
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || space + 1 >= line.size()) {
        bad = !line.empty();
        return std::nullopt;
    }
    DirEntry entry;
    entry.name = common::FromUtf8(line.substr(space + 1));
    bool sizeRead = true;
    std::string_view facts = line.substr(0, space);
    // Facts are split at ';'. A fact without '=' (such as the empty one after a trailing ';') and
    // any fact not named below are skipped.
    while (!facts.empty()) {
        const size_t semi = facts.find(';');
        const std::string_view fact = facts.substr(0, semi);
        facts = semi == std::string_view::npos ? std::string_view() : facts.substr(semi + 1);
        const size_t eq = fact.find('=');
        if (eq == std::string_view::npos) {
            continue;
        }
        const std::string_view value = fact.substr(eq + 1);
        if (StartsWithNoCase(fact, "type=")) {
            // The directory itself and its parent return nullopt with bad still false. Since "dir"
            // is a prefix test, it is checked only after cdir and pdir.
            if (StartsWithNoCase(value, "cdir") || StartsWithNoCase(value, "pdir")) {
                return std::nullopt;
            }
            entry.type = StartsWithNoCase(value, "file")  ? kTypeFile
                         : StartsWithNoCase(value, "dir") ? kTypeDirectory
                                                          : kTypeOther;
        } else if (StartsWithNoCase(fact, "size=")) {
            std::int64_t size = 0;
            // Only the last size fact decides. With no size fact at all, sizeRead stays true and
            // size stays 0.
            sizeRead = ParseInt64(value, size);
            if (sizeRead) {
                entry.size = size;
            }
        } else if (StartsWithNoCase(fact, "modify=")) {
            // A modify value that cannot be read leaves the date empty but keeps the entry.
            if (auto t = ParseTimeVal(value)) {
                entry.date = FormatDate(*t);
            }
        }
    }
    if (entry.name == L"." || entry.name == L"..") {
        return std::nullopt;
    }
    // A file's size decides whether it is copied: a size that cannot be read must not pass as 0.
    if (entry.type == kTypeFile && !sizeRead) {
        bad = true;
        return std::nullopt;
    }
    return entry;
}

std::optional<DirEntry> ParseListLine(std::string_view line, const DateTime& now, bool* unreadable) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    bool ignored = false;
    bool& bad = unreadable ? *unreadable : ignored;
    // Every way out below but the last two ("." or "..", and an entry) is a line that cannot be read.
    bad = true;
    if (line.empty() || StartsWithNoCase(line, "total ")) {
        bad = false;
        return std::nullopt;
    }
    // The permissions field alone is 10 characters long.
    if (line.size() < 10) {
        return std::nullopt;
    }
    std::string_view rest;
    // perms links owner group size month day year-or-time
    std::vector<std::string_view> f = SplitFields(line, 8, rest);
    if (f.empty() || rest.empty()) {
        return std::nullopt;
    }
    DirEntry entry;
    // f[0] cannot be empty, because SplitFields skips blanks before each field.
    const char kind = f[0][0];
    entry.type = kind == '-' ? kTypeFile : kind == 'd' ? kTypeDirectory : kTypeOther;
    if (!ParseInt64(f[4], entry.size)) {
        return std::nullopt;
    }
    DateTime t;
    // The month must be an exact three-letter name, in any case; with no match, t.month stays 0
    // and the check below rejects the line.
    for (int m = 0; m < 12; ++m) {
        if (f[5].size() == 3 && StartsWithNoCase(f[5], kMonths[m])) {
            t.month = m + 1;
        }
    }
    if (t.month == 0 || f[6].empty() || f[6].size() > 2 || !ReadDigits(f[6], 0, f[6].size(), t.day)) {
        return std::nullopt;
    }
    // Example: with now 2024-03-10, "Mar 12 10:00" gives 3*32+12=108, which is more than
    // 3*32+10+1=107, so the year is 2023. "Mar 11" gives 107 and stays in 2024. A factor of 32
    // keeps months apart because a day is at most 31. Seconds stay 0 in both date forms.
    if (f[7].size() == 5 && f[7][2] == ':') {
        if (!ReadDigits(f[7], 0, 2, t.hour) || !ReadDigits(f[7], 3, 2, t.minute)) {
            return std::nullopt;
        }
        // Servers show the time instead of the year for the last six months: a day later than tomorrow
        // therefore belongs to last year.
        t.year = t.month * 32 + t.day > now.month * 32 + now.day + 1 ? now.year - 1 : now.year;
    } else if (f[7].size() != 4 || !ReadDigits(f[7], 0, 4, t.year)) {
        return std::nullopt;
    }
    std::string_view name = rest;
    // For a symbolic link, the name is the part before the first " -> "; the link target is
    // dropped.
    if (entry.type == kTypeOther && kind == 'l') {
        const size_t arrow = name.find(" -> ");
        if (arrow != std::string_view::npos) {
            name = name.substr(0, arrow);
        }
    }
    entry.name = common::FromUtf8(name);
    // Once the name has been read, the line counts as readable, so "." and ".." return nullopt
    // without being marked unreadable.
    bad = false;
    if (entry.name == L"." || entry.name == L"..") {
        return std::nullopt;
    }
    // An impossible date such as Feb 30 keeps the entry, with an empty date.
    if (IsValid(t)) {
        entry.date = FormatDate(t);
    }
    return entry;
}

// The checks run in order and the first problem found is returned.
std::wstring WindowsNameProblem(std::wstring_view name) {
    if (name.empty()) {
        return L"the name is empty";
    }
    // Counts UTF-16 units, not characters.
    if (name.size() > 255) {
        return L"the name is longer than 255 characters";
    }
    for (const wchar_t c : name) {
        if (c < 0x20 || c == 0x7f || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) {
            // Control characters are shown as '?' so the message stays printable.
            return L"Windows does not allow the character '" + (c < 0x20 || c == 0x7f ? L"?" : std::wstring(1, c)) +
                   L"' in a file name";
        }
    }
    if (name.back() == L'.' || name.back() == L' ') {
        return L"Windows drops a trailing dot or space from a file name";
    }
    // The device names count with any extension and with blanks before it ("CON .txt").
    std::wstring base(name.substr(0, name.find(L'.')));
    while (!base.empty() && base.back() == L' ') {
        base.pop_back();
    }
    for (wchar_t& c : base) {
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
    }
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    bool device = false;
    for (const wchar_t* d : kDevices) {
        device = device || base == d;
    }
    // COM0-COM9 and LPT0-LPT9, also with the superscript digits Windows treats the same.
    if (base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0)) {
        const wchar_t digit = base[3];
        device = (digit >= L'0' && digit <= L'9') || digit == L'\u00b9' || digit == L'\u00b2' || digit == L'\u00b3';
    }
    if (device) {
        return L"'" + base + L"' is a device name on Windows";
    }
    return std::wstring();
}

}  // namespace host
