// Number and Boolean text conversions, independent of the C locale so a settings file reads the same
// everywhere.
#include "Convert.h"

#include <charconv>
#include <cmath>

namespace common {

std::wstring SingleToText(float value) {
    if (std::isnan(value)) {
        return L"NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? L"-Infinity" : L"Infinity";
    }
    if (value == 0.0f) {
        return L"0";  // also for minus zero
    }
    // "%.7G" rules: 7 significant digits, trailing zeros dropped, exponent when below 1E-04 or from 1E+07.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 7);
    std::wstring text;
    for (const char* p = buffer; p != result.ptr; ++p) {
        text += static_cast<wchar_t>(*p == 'e' ? 'E' : *p);
    }
    return text;
}

}  // namespace common
