// Number and Boolean text conversions, independent of the C locale so a settings file reads the same
// everywhere.
#include "Convert.h"

#include <charconv>
#include <cmath>

namespace common {

namespace {

// Only spaces and tabs are trimmed; other whitespace, such as line breaks, stays and makes a
// number fail later.
std::wstring_view TrimBlanks(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool IsDigit(wchar_t c) {
    return c >= L'0' && c <= L'9';
}

// A number in the accepted form, as ASCII for std::from_chars (which takes no leading "+").
struct NumberText {
    std::string ascii;
    bool whole = true;  // no decimal point and no exponent
};

// Builds the ASCII form while checking the grammar, for example " +2.5e-1 " trims to "+2.5e-1".
// The "+" is dropped and the digits 2 and 5 give a count of 2. The "." and the "e" clear whole,
// giving "2.5e-1" with whole false.
std::optional<NumberText> ScanNumber(std::wstring_view text) {
    text = TrimBlanks(text);
    NumberText number;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        if (text[i] == L'-') {
            number.ascii += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
        number.ascii += static_cast<char>(text[i]);
    }
    if (i < text.size() && text[i] == L'.') {
        number.ascii += '.';
        number.whole = false;
        for (++i; i < text.size() && IsDigit(text[i]); ++i, ++digits) {
            number.ascii += static_cast<char>(text[i]);
        }
    }
    // Digits are counted on both sides of the point, so ".5" and "5." pass, while ".", "-" and an
    // exponent with no mantissa such as "e5" fail.
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        number.ascii += 'e';
        number.whole = false;
        ++i;
        if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
            number.ascii += static_cast<char>(text[i]);
            ++i;
        }
        const std::size_t first = i;
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            number.ascii += static_cast<char>(text[i]);
        }
        // An exponent needs at least one digit, so "1E" and "1E+" are refused.
        if (i == first) {
            return std::nullopt;
        }
    }
    // Any character left over refuses the whole text, as in "12abc" or "1 2".
    if (i != text.size()) {
        return std::nullopt;
    }
    return number;
}

template <typename T>
std::optional<T> Parse(const NumberText& number) {
    T value{};
    const char* end = number.ascii.data() + number.ascii.size();
    // from_chars reports a value outside T's range as an error code, which turns into nothing
    // here.
    const auto [ptr, ec] = std::from_chars(number.ascii.data(), end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// word in lower case.
bool EqualsIgnoringCase(std::wstring_view text, std::wstring_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only ASCII A to Z is lowered, so word must already be in lower case.
        const wchar_t c = text[i] >= L'A' && text[i] <= L'Z' ? static_cast<wchar_t>(text[i] + (L'a' - L'A')) : text[i];
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<bool> TextToBoolean(std::wstring_view text) {
    const std::wstring_view trimmed = TrimBlanks(text);
    if (EqualsIgnoringCase(trimmed, L"true")) {
        return true;
    }
    if (EqualsIgnoringCase(trimmed, L"false")) {
        return false;
    }
    // The number fallback parses as double, so "-1" and "0.5" give true, "0.0" gives false, and
    // "1E400" overflows to nothing.
    const auto number = ScanNumber(trimmed);
    if (!number) {
        return std::nullopt;
    }
    const auto value = Parse<double>(*number);
    if (!value) {
        return std::nullopt;
    }
    return *value != 0.0;
}

std::optional<float> TextToSingle(std::wstring_view text) {
    const auto number = ScanNumber(text);
    return number ? Parse<float>(*number) : std::nullopt;
}

std::optional<std::int64_t> TextToWholeNumber(std::wstring_view text) {
    const auto number = ScanNumber(text);
    if (!number) {
        return std::nullopt;
    }
    // A number with no point and no exponent is parsed straight into int64, which keeps exact
    // values beyond double's 53-bit precision.
    if (number->whole) {
        return Parse<std::int64_t>(*number);
    }
    const auto value = Parse<double>(*number);
    if (!value) {
        return std::nullopt;
    }
    // "2.1E1" reaches this line as 21.0 and gives 21, while "2.5" rounds to 2.
    const double rounded = std::nearbyint(*value);    // the default rounding mode: half to even
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // Both limits are exactly representable, so this bound is the int64 range itself. The negated
    // form also refuses NaN.
    if (!(rounded >= -kLimit && rounded < kLimit)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(rounded);
}

std::wstring SingleToText(float value) {
    if (std::isnan(value)) {
        return L"NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? L"-Infinity" : L"Infinity";
    }
    // Handled before to_chars, which would write "-0" for minus zero.
    if (value == 0.0f) {
        return L"0";  // also for minus zero
    }
    // "%.7G" rules: 7 significant digits, trailing zeros dropped, exponent when below 1E-04 or from 1E+07.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    std::wstring text;
    for (const char* p = buffer; p != result.ptr; ++p) {
        // to_chars writes "1.234568e+07"; upper-casing the exponent letter gives "1.234568E+07".
        text += static_cast<wchar_t>(*p == 'e' ? 'E' : *p);
    }
    return text;
}

}  // namespace common
