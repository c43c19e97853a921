// Writing the call trace; the line format is described in CallTrace.h.
#include "CallTrace.h"

#include <cwchar>

#include "Text.h"
#include "UrlParts.h"

namespace host {
namespace {

// Only the base type is named, because the BYREF and ARRAY flags are masked off and
// DescribeArgument adds "|BYREF" itself. A type without a name shows its number, so type 72 reads
// "VT72".
std::wstring TypeName(VARTYPE vt) {
    switch (vt & VT_TYPEMASK) {
        case VT_EMPTY:
            return L"EMPTY";
        case VT_NULL:
            return L"NULL";
        case VT_I1:
            return L"I1";
        case VT_UI1:
            return L"UI1";
        case VT_I2:
            return L"I2";
        case VT_UI2:
            return L"UI2";
        case VT_I4:
            return L"I4";
        case VT_UI4:
            return L"UI4";
        case VT_I8:
            return L"I8";
        case VT_UI8:
            return L"UI8";
        case VT_INT:
            return L"INT";
        case VT_UINT:
            return L"UINT";
        case VT_R4:
            return L"R4";
        case VT_R8:
            return L"R8";
        case VT_CY:
            return L"CY";
        case VT_DATE:
            return L"DATE";
        case VT_BSTR:
            return L"BSTR";
        case VT_BOOL:
            return L"BOOL";
        case VT_ERROR:
            return L"ERROR";
        case VT_VARIANT:
            return L"VARIANT";
        case VT_DISPATCH:
            return L"DISPATCH";
        case VT_UNKNOWN:
            return L"UNKNOWN";
        case VT_DECIMAL:
            return L"DECIMAL";
        default:
            return L"VT" + std::to_wstring(vt & VT_TYPEMASK);
    }
}

// The value of a non-VARIANT argument, read through its reference if it has one.
std::wstring ValueText(const VARIANT& v, bool masked, bool maskUrl) {
    VARIANT plain;
    VariantInit(&plain);
    // Reading through any reference into a plain copy means that the code below never touches the
    // caller's storage. If the copy fails, the value shows as "?".
    if (FAILED(VariantCopyInd(&plain, const_cast<VARIANT*>(&v)))) {
        return L"?";
    }
    std::wstring text;
    const VARTYPE vt = V_VT(&plain);
    // An empty or null value shows as an empty quoted text, or as "***" when masked, so a password
    // that was left out still looks masked.
    if (vt == VT_EMPTY || vt == VT_NULL) {
        text = masked ? L"\"***\"" : L"\"\"";
    } else if (vt == VT_BSTR) {
        // A null BSTR is read as an empty text, because SysStringLen gives 0 for it.
        const std::wstring value(V_BSTR(&plain) ? V_BSTR(&plain) : L"", SysStringLen(V_BSTR(&plain)));
        text = masked ? CallTrace::Quote(L"***") : CallTrace::Quote(maskUrl ? MaskUrlPassword(value) : value);
    } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN || (vt & VT_ARRAY)) {
        text = L"?";
    } else {
        VARIANT converted;
        VariantInit(&converted);
        // Any other type becomes text through VariantChangeType and is not quoted, so numbers
        // appear bare, as in I4=5. A value that does not convert shows as "?".
        if (SUCCEEDED(VariantChangeType(&converted, &plain, 0, VT_BSTR))) {
            text = masked ? L"\"***\"" : std::wstring(V_BSTR(&converted), SysStringLen(V_BSTR(&converted)));
        } else {
            text = L"?";
        }
        VariantClear(&converted);
    }
    VariantClear(&plain);
    return text;
}

std::wstring TracePathFromEnvironment() noexcept {
    wchar_t path[MAX_PATH * 2];
    // If the variable is unset, the call returns 0. If it is too long for the buffer, the call
    // returns the size it needs, which is at least the buffer's size. Both cases give an empty
    // path, and tracing stays off.
    const DWORD n = GetEnvironmentVariableW(L"FTPAPIHOST_TRACE", path, static_cast<DWORD>(std::size(path)));
    if (n == 0 || n >= std::size(path)) {
        return std::wstring();
    }
    // The string can throw bad_alloc, and that must not escape this noexcept function, so tracing
    // simply stays off instead.
    try {
        return std::wstring(path, n);
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace

CallTrace::CallTrace() noexcept : CallTrace(TracePathFromEnvironment()) {}

CallTrace::CallTrace(const std::wstring& path) noexcept {
    if (path.empty()) {
        return;
    }
    // FILE_APPEND_DATA makes every write land at the end of the file. OPEN_ALWAYS creates the file
    // if it is missing, and the sharing flags let several processes and readers hold it open at
    // once.
    file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

void CallTrace::Write(const std::wstring& line) noexcept {
    if (!file_) {
        return;
    }
    try {
        // A failure in conversion or allocation drops the line instead of leaving the noexcept
        // function. The write's own result is not checked.
        const std::string bytes = common::ToUtf8(line) + "\n";
        DWORD written = 0;
        // One write per line: appends of whole lines never mix with another process's.
        WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    } catch (...) {
    }
}

std::wstring CallTrace::Quote(std::wstring_view text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                out += L"\\\"";
                break;
            case L'\\':
                out += L"\\\\";
                break;
            case L'\n':
                out += L"\\n";
                break;
            case L'\r':
                out += L"\\r";
                break;
            case L'\t':
                out += L"\\t";
                break;
            default:
                // Control characters and DEL that have no short escape become \x followed by two
                // uppercase hex digits. For example, the escape character 0x1B gives \x1B.
                if (c < 0x20 || c == 0x7f) {
                    wchar_t hex[8];
                    std::swprintf(hex, 8, L"\\x%02X", static_cast<unsigned>(c));
                    out += hex;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += L"\"";
    return out;
}

std::wstring CallTrace::DescribeArgument(const VARIANT& v, bool masked, bool maskUrl) {
    const VARTYPE vt = V_VT(&v);
    std::wstring text = TypeName(vt);
    if (vt & VT_BYREF) {
        text += L"|BYREF";
    }
    text += L"=";
    // A VARIANT by reference is described as the variant it points at, recursively and in
    // parentheses, as in VARIANT|BYREF=(I4=5). A null pointer shows "?".
    if (vt == (VT_VARIANT | VT_BYREF)) {
        const VARIANT* inner = V_VARIANTREF(&v);
        return text + L"(" + (inner ? DescribeArgument(*inner, masked, maskUrl) : std::wstring(L"?")) + L")";
    }
    return text + ValueText(v, masked, maskUrl);
}

// An empty result is just "EMPTY" with no value. Results are never masked.
std::wstring CallTrace::DescribeResult(const VARIANT& v) {
    if (V_VT(&v) == VT_EMPTY) {
        return L"EMPTY";
    }
    return TypeName(V_VT(&v)) + L" " + ValueText(v, false, false);
}

}  // namespace host
