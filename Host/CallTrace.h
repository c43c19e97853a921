// The call trace that tests and the benchmark read to see exactly what clients sent.
//
// When the environment variable FTPAPIHOST_TRACE names a file, the host appends one UTF-8 line per
// automation call (lines from several host processes may interleave but never mix):
//
//   <Method> <arg> <arg> ... -> <result>
//
//   <arg>    = <TYPE>[|BYREF]=<value>        in call order (first argument first)
//   <TYPE>   = the VARTYPE name without "VT_": I2, I4, I8, BSTR, BOOL, R8, VARIANT, EMPTY, ...
//   <value>  = a decimal number, a quoted text "..." (\" \\ \n \r \t and \xHH escaped), or for a
//              VARIANT|BYREF the argument it points at in parentheses: VARIANT|BYREF=(I4=5)
//   <result> = <TYPE> <value>  (I4 0, I8 5000000000, BSTR "a.txt"), EMPTY, or ERROR "<description>"
//
// Passwords never appear: password arguments read "***" and links show user:***@.
// Example:  GetDirItem I4|BYREF=1 I4|BYREF=0 I2=1 -> BSTR "a.txt"
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

#include "Unique.h"

namespace host {

class CallTrace {
public:
    // Opens the file named by FTPAPIHOST_TRACE, if any.
    CallTrace() noexcept;
    // Appends to the file at path (the in-process helper writes to its host's trace); none when empty.
    explicit CallTrace(const std::wstring& path) noexcept;
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    bool enabled() const noexcept { return static_cast<bool>(file_); }
    void Write(const std::wstring& line) noexcept;

    // "<TYPE>[|BYREF]=<value>" of one argument. masked: the value is a password; maskUrl: a link.
    static std::wstring DescribeArgument(const VARIANT& v, bool masked, bool maskUrl);
    // "<TYPE> <value>" of a result.
    static std::wstring DescribeResult(const VARIANT& v);
    static std::wstring Quote(std::wstring_view text);

private:
    common::win::UniqueFile file_;
};

}  // namespace host
