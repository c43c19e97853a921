// Writing a result through a caller's by-reference argument, shared by the host's automation object and its
// in-process helper so that both leave exactly the same bytes in the caller's storage.
#pragma once

#include <windows.h>
#include <oleauto.h>

namespace host {

// The plain types a by-reference output may have (besides VT_VARIANT, which takes any value).
bool IsWritableReferenceType(VARTYPE type) noexcept;

// arg is VT_BYREF of a writable plain type and converted already holds the value in that type: writes it
// through arg's pointer. A BSTR passes to the caller and converted is left empty. False for another type.
bool WriteThroughReference(VARIANT& arg, VARIANT& converted) noexcept;

}  // namespace host
