// The listing-name rule both programs and the host apply; see EntryName.h for the why.
#include "EntryName.h"

namespace common {

bool IsSafeEntryName(std::wstring_view name) {
    if (name.find_first_not_of(L". ") == std::wstring_view::npos) {
        return false;  // also the empty name
    }
    for (const wchar_t c : name) {
        if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace common
