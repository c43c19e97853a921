// The small text and number rules of the mirror run, kept apart from the host calls so that each can be
// tested on its own table of cases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Text.h"

namespace twinnel {

// The port field (already trimmed): a whole number of decimal digits in 1..65535, else nothing.
std::optional<std::int32_t> ParsePort(std::wstring_view text);

// A stored check box value: the whole number 0, 1 or 2 (spaces around it allowed), else nothing.
std::optional<int> ParseCheckValue(std::wstring_view text);

// File names are compared in the shared case fold.
using common::UpperName;

// The destination side of a run whose source is side: 1 for 0, otherwise 0.
std::int32_t OtherSide(std::int32_t side);

// Whether two directory texts of one side name the same directory, compared as that side's paths compare:
// a trailing separator does not count, and on the local side neither do letter case nor / against \.
bool SameDirectory(std::int32_t side, std::wstring_view a, std::wstring_view b);

// Whether child names a directory below parent on that side: parent, a separator and at least one more
// name, compared as in SameDirectory. A host that resolves a name to the directory itself, its parent or
// somewhere else entirely fails this test.
bool IsBelow(std::int32_t side, std::wstring_view child, std::wstring_view parent);

// Whether a local root names one place whatever the host's current directory is: a drive letter, a colon and
// a separator, or a leading separator (the root of the host's drive, or a UNC path).
bool IsAbsoluteLocalPath(std::wstring_view path);

// What a name becomes on a Windows disk, for finding source entries that would land on one file there:
// letter case does not count, and Windows drops trailing dots and spaces.
std::wstring WindowsNameKey(std::wstring_view name);

// A listing name that must never be entered, created or queued: empty, ".", "..", or holding a path
// separator or a drive/stream colon. Such a name could steer a remote-to-local mirror out of its root.
bool IsUnsafeName(std::wstring_view name);

// Days since 30 December 1899 for year, month and day, any of them beyond its normal range carrying into the
// next larger unit (month 13 is January of the next year, day 0 the last day of the month before). Years
// 0-29 and 30-99 are read as 2000-2029 and 1930-1999, as two-digit years usually are.
std::int64_t SerialDate(std::int32_t year, std::int32_t month, std::int32_t day);

// The automation date for the six parts, with carries in every unit. Throws common::HostError when the
// result lies outside years 100 to 9999. Before 30 December 1899 the value is kept on a linear scale (days
// plus fraction), so that dates always compare in time order.
double DateFromParts(std::int32_t year,
                     std::int32_t month,
                     std::int32_t day,
                     std::int32_t hour,
                     std::int32_t minute,
                     std::int32_t second);

}  // namespace twinnel
