// See ByReference.h.
#include "ByReference.h"

#include <cstring>

namespace host {

// The plain types that WriteThroughReference can store into. VT_VARIANT is not among them, so a
// variant slot has to be handled by the caller on its own.
bool IsWritableReferenceType(VARTYPE type) noexcept {
    switch (type) {
        case VT_BSTR:
        case VT_I1:
        case VT_UI1:
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
        case VT_I8:
        case VT_UI8:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL:
            return true;
        default:
            return false;
    }
}

bool WriteThroughReference(VARIANT& arg, VARIANT& converted) noexcept {
    // Clearing the BYREF bit gives the type of the storage itself. For example, VT_I4|VT_BYREF
    // becomes VT_I4.
    const VARTYPE target = V_VT(&arg) & ~VT_BYREF;
    if (!IsWritableReferenceType(target)) {
        return false;
    }
    void* where = V_BYREF(&arg);
    switch (target) {
        case VT_BSTR:
            SysFreeString(*static_cast<BSTR*>(where));
            *static_cast<BSTR*>(where) = V_BSTR(&converted);  // ownership passes to the caller
            // Resetting converted means that clearing it later cannot free the string the caller's
            // storage now owns. The caller's old string was freed just above so that it is not
            // leaked.
            VariantInit(&converted);
            return true;
        case VT_I1:
        case VT_UI1:
            // Raw bytes are copied from the union member of the same width, so converted must
            // already hold the target type. Signed and unsigned types of one width share one copy.
            std::memcpy(where, &V_UI1(&converted), 1);
            return true;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL:
            std::memcpy(where, &V_UI2(&converted), 2);
            return true;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR:
            std::memcpy(where, &V_UI4(&converted), 4);
            return true;
        case VT_DECIMAL:
            std::memcpy(where, &V_DECIMAL(&converted), sizeof(DECIMAL));
            return true;
        // Only VT_I8, VT_UI8, VT_R8, VT_CY and VT_DATE reach this point, each eight bytes wide,
        // because the check above returned early for every other type.
        default:  // the 8-byte types
            std::memcpy(where, &V_UI8(&converted), 8);
            return true;
    }
}

}  // namespace host
