// Error texts for Win32 codes and HRESULTs. Wine has no message table for several OLE codes the programs
// meet, so the common ones carry the Windows wording here; anything else falls back to its number.
#include "ComHelpers.h"

#include "Unique.h"

#include <winerror.h>

#include <cwchar>

namespace common::win {

// With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text itself and stores its address
// in buffer, which is why the address of the pointer is passed cast to wchar_t*; language 0 lets
// the system choose the language.
std::wstring SystemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const UniqueLocalMemory owner(buffer);
    // n is the count of characters written; zero means the system has no text for this code.
    std::wstring text = n != 0 && buffer ? std::wstring(buffer, n) : std::wstring();
    // Trailing CR, LF and spaces are removed so the text can sit inside a longer message.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return text;
}

std::wstring Win32ErrorText(DWORD error) {
    std::wstring text = SystemMessage(error);
    return text.empty() ? L"Windows error " + std::to_wstring(error) : text;
}

std::wstring ErrorText(HRESULT hr) {
    // An HRESULT is looked up as the same 32 bits; the system's own wording takes precedence over
    // the table below.
    const std::wstring text = SystemMessage(static_cast<DWORD>(hr));
    if (!text.empty()) {
        return text;
    }
    // Reached only when the system gave no text at all.
    switch (hr) {
        case CO_E_CLASSSTRING:
            return L"Invalid class string";
        case REGDB_E_CLASSNOTREG:
            return L"Class not registered";
        case CO_E_SERVER_EXEC_FAILURE:
            return L"Server execution failed";
        case RPC_E_DISCONNECTED:
            return L"The object invoked has disconnected from its clients.";
        case HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE):
            return L"The RPC server is unavailable.";
        case HRESULT_FROM_WIN32(RPC_S_CALL_FAILED):
            return L"The remote procedure call failed.";
        case DISP_E_UNKNOWNNAME:
            return L"Object doesn't support this property or method";
        case DISP_E_TYPEMISMATCH:
            return L"Type mismatch";
        case DISP_E_OVERFLOW:
            return L"Overflow";
        case DISP_E_BADPARAMCOUNT:
            return L"Wrong number of arguments or invalid property assignment";
        case DISP_E_PARAMNOTOPTIONAL:
            return L"Argument not optional";
        case E_OUTOFMEMORY:
            return L"Out of memory";
        case E_NOINTERFACE:
            return L"No such interface supported";
        case E_FAIL:
            return L"Unspecified error";
        default:
            break;
    }
    wchar_t number[64];
    // Any other code prints as eight upper-case hex digits; the cast to unsigned long makes a
    // failure code, negative as an HRESULT, print as its bit pattern.
    std::swprintf(number, 64, L"Automation error 0x%08lX", static_cast<unsigned long>(hr));
    return number;
}

}  // namespace common::win
