// Port, check box and name rules, and the calendar arithmetic behind DateStr2Date.
#include "MirrorRules.h"

#include <algorithm>

#include "EntryName.h"
#include "HostApi.h"
#include "Text.h"

namespace twinnel {

namespace {

// Accepts only ASCII digits: no sign, no spaces, and not the empty text. Leading zeros are
// allowed. It stops as soon as the running value passes max, so long digit strings cannot
// overflow. With max 65535, "65536" fails on its last digit and "0065535" passes.
std::optional<std::int64_t> ParseWholeNumber(std::wstring_view text, std::int64_t max) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9') {
            return std::nullopt;
        }
        value = value * 10 + (c - L'0');
        if (value > max) {
            return std::nullopt;
        }
    }
    return value;
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // Rounds toward negative infinity, where / truncates toward zero. For FloorDiv(-1, 12), -1/12
    // is 0 and the remainder is nonzero with mixed signs, so the result is -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, so the leap day falls at the end of a year and January and
    // February belong to the year before.
    y -= m <= 2;
    // Floor division keeps years below 0 in the right 400-year era, with yoe always in 0..399.
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;
    // Day of the year counted from March 1. For m = 3 this is (0 + 2) / 5 = 0, and for m = 4 it is
    // (153 + 2) / 5 = 31, plus d - 1.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr std::int64_t kDaysFrom1970To1899 = -25569;  // 30 December 1899 counted from 1 January 1970

// A directory text in the form its side compares in, without trailing separators.
std::wstring ComparablePath(std::int32_t side, std::wstring_view path) {
    // Local paths get backslashes and upper case. Remote paths are compared as given, letter case
    // included.
    std::wstring out(path);
    if (side == common::SideLocal) {
        std::replace(out.begin(), out.end(), L'/', L'\\');
        out = UpperName(out);
    }
    const wchar_t separator = side == common::SideLocal ? L'\\' : L'/';
    // Every trailing separator is stripped, so "C:\" becomes "C:" and "/" becomes empty. Both
    // texts of a comparison are stripped alike.
    while (!out.empty() && out.back() == separator) {
        out.pop_back();
    }
    return out;
}

}  // namespace

std::optional<std::int32_t> ParsePort(std::wstring_view text) {
    const auto value = ParseWholeNumber(text, 65535);
    if (!value || *value < 1) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*value);
}

std::optional<int> ParseCheckValue(std::wstring_view text) {
    const auto value = ParseWholeNumber(common::TrimSpaces(text), 2);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::int32_t OtherSide(std::int32_t side) {
    return side == common::SideLocal ? common::SideRemote : common::SideLocal;
}

bool SameDirectory(std::int32_t side, std::wstring_view a, std::wstring_view b) {
    return ComparablePath(side, a) == ComparablePath(side, b);
}

bool IsBelow(std::int32_t side, std::wstring_view child, std::wstring_view parent) {
    const wchar_t separator = side == common::SideLocal ? L'\\' : L'/';
    const std::wstring below = ComparablePath(side, child);
    // The separator on the prefix keeps "/ab" from counting as below "/a". The strict size test
    // rejects the parent itself written with a trailing separator.
    const std::wstring prefix = ComparablePath(side, parent) + separator;
    return below.size() > prefix.size() && below.compare(0, prefix.size(), prefix) == 0;
}

bool IsAbsoluteLocalPath(std::wstring_view path) {
    const auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    if (!path.empty() && isSeparator(path[0])) {
        return true;
    }
    const bool driveLetter =
        path.size() >= 3 && ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
    return driveLetter && path[1] == L':' && isSeparator(path[2]);
}

std::wstring WindowsNameKey(std::wstring_view name) {
    // Trailing dots and spaces are cut before upper-casing, so "report. ." and "Report" share one
    // key. A name made only of dots and spaces gives the empty key.
    const auto last = name.find_last_not_of(L". ");
    return UpperName(last == std::wstring_view::npos ? std::wstring_view() : name.substr(0, last + 1));
}

bool IsUnsafeName(std::wstring_view name) {
    return !common::IsSafeEntryName(name);
}

std::int64_t SerialDate(std::int32_t year, std::int32_t month, std::int32_t day) {
    std::int64_t y = year;
    // Years 5 and 99 become 2005 and 1999. Years from 100 up, and negative years, are used as
    // given.
    if (y >= 0 && y < 30) {
        y += 2000;
    } else if (y >= 30 && y < 100) {
        y += 1900;
    }
    // The month is folded into years with floor division. Month 13 of year y gives carriedYear y +
    // 1 and carriedMonth 1, and month 0 gives December of y - 1.
    const std::int64_t months = y * 12 + (static_cast<std::int64_t>(month) - 1);
    const std::int64_t carriedYear = FloorDiv(months, 12);
    const std::int64_t carriedMonth = months - carriedYear * 12 + 1;
    // The day is added as an offset from the 1st, so day 0 is the last day of the month before.
    // Subtracting -25569 moves day 0 from 1 January 1970 to 30 December 1899, so 1 January 1970
    // gives 25569.
    return DaysFromCivil(carriedYear, carriedMonth, 1) - kDaysFrom1970To1899 + (static_cast<std::int64_t>(day) - 1);
}

double DateFromParts(std::int32_t year,
                     std::int32_t month,
                     std::int32_t day,
                     std::int32_t hour,
                     std::int32_t minute,
                     std::int32_t second) {
    // Both bounds are computed once, on the first call.
    static const std::int64_t kFirst = SerialDate(100, 1, 1);
    static const std::int64_t kPastLast = SerialDate(10000, 1, 1);
    const std::int64_t seconds =
        static_cast<std::int64_t>(hour) * 3600 + static_cast<std::int64_t>(minute) * 60 + second;
    // Seconds carry into days with floor division. Hour 25 adds one day plus 3600 seconds, and
    // second -1 gives the day before at 86399.
    const std::int64_t days = SerialDate(year, month, day) + FloorDiv(seconds, 86400);
    const std::int64_t secondOfDay = seconds - FloorDiv(seconds, 86400) * 86400;
    // The range is tested on the day count after the carry. The fraction added is always in 0..1,
    // so earlier times always give smaller values.
    if (days < kFirst || days >= kPastLast) {
        throw common::HostError(L"Date out of range");
    }
    return static_cast<double>(days) + static_cast<double>(secondOfDay) / 86400.0;
}

}  // namespace twinnel
