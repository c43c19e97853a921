// The one description of a failure; see Failure.h.
#include "Failure.h"

#include <new>

#include "HostApi.h"
#include "Text.h"

namespace common {

std::wstring DescribeException(const std::exception& e) {
    // A HostError is checked first so its wide description comes back as it is, instead of taking
    // a round trip through the UTF-8 what().
    if (const auto* hostError = dynamic_cast<const HostError*>(&e)) {
        return hostError->Description();
    }
    return FromUtf8(e.what());
}

std::wstring DescribeCurrentException() {
    try {
        // Rethrows the exception being handled so that it can be sorted by type. bad_alloc is
        // caught before std::exception because it derives from it.
        throw;
    } catch (const std::bad_alloc&) {
        return L"Out of memory";
    } catch (const std::exception& e) {
        std::wstring text = DescribeException(e);
        return text.empty() ? L"Unknown error" : text;
    } catch (...) {
        return L"Unknown error";
    }
}

}  // namespace common
