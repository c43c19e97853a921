// HostError and the narrowing rules every caller of the host shares.
#include "HostApi.h"

#include <limits>

#include "Text.h"

namespace common {

// The UTF-8 copy is made once here, after description_ by member order, so what() can return a
// pointer that lives as long as the error.
HostError::HostError(std::wstring description) : description_(std::move(description)), utf8_(ToUtf8(description_)) {}

// The range is checked on the 64-bit value before the cast, so 2147483648 throws "Overflow"
// instead of wrapping.
std::int32_t ToInt32(std::int64_t value) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        throw HostError(L"Overflow");
    }
    return static_cast<std::int32_t>(value);
}

// The same for 16 bits: 32768 throws and -32768 passes.
std::int16_t ToInt16(std::int64_t value) {
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max()) {
        throw HostError(L"Overflow");
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace common
