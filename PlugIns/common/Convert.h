// Number and Boolean texts as both programs read and write them: settings values, window positions and
// the port field. One place for these rules keeps the two programs and the settings store in step.
//
// The rules are those of the platform's variant conversions (CBool, CSng, CLng) for plain decimal text:
// blanks (spaces, tabs) around the text are allowed; a number is an optional sign, digits with an optional
// decimal point ("." only, whatever the user's locale, so a settings file reads the same everywhere) and an
// optional exponent ("1E3", "2.5e-1"). Not accepted, where the platform would: thousands separators,
// currency signs, "&H"/"&O" radix prefixes and a trailing sign or parentheses. Nothing means the platform
// would raise "Type mismatch" (or "Overflow" for a number out of range).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// "True" / "False" in any letter case, or a number: 0 is false, any other number true ("0.0" false,
// "-1" and "0.5" true).
std::optional<bool> TextToBoolean(std::wstring_view text);

// The nearest single-precision value; nothing outside the single range, too large or too small ("1E-50").
std::optional<float> TextToSingle(std::wstring_view text);

// A whole number as CLng makes it: a fraction is rounded half to even ("2.5" gives 2, "3.5" gives 4,
// "-0.5" gives 0), so "21", " 21 ", "21.0" and "2.1E1" all give 21. Nothing outside the 64-bit range;
// callers that need a narrower type check its range themselves (ToInt16/ToInt32 of the host contract).
std::optional<std::int64_t> TextToWholeNumber(std::wstring_view text);

// The platform's ordinary single-precision to text conversion: the shortest form with up to 7 significant
// digits, "." as decimal separator, an exponent only outside the plain range ("3090", "1275.5", "0.1",
// "1.234568E+07", "1E-05"). Minus zero gives "0".
std::wstring SingleToText(float value);

}  // namespace common
