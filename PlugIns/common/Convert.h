// Number and Boolean texts as both programs read and write them: settings values, window positions and
// the port field. One place for these rules keeps the two programs and the settings store in step.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// The platform's ordinary single-precision to text conversion: the shortest form with up to 7 significant
// digits, "." as decimal separator, an exponent only outside the plain range ("3090", "1275.5", "0.1",
// "1.234568E+07", "1E-05"). Minus zero gives "0".
std::wstring SingleToText(float value);

}  // namespace common
