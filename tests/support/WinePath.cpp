/*
 * Maps a UTF-8 Unix path to Wine's drive Z: form: "Z:" prefixed, each slash made a backslash.
 */
#include "WinePath.h"

#include "Text.h"

namespace testsupport {

std::wstring WinePath(const std::string& unixPath) {
    std::wstring path = L"Z:" + common::FromUtf8(unixPath);
    for (wchar_t& c : path) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    return path;
}

}  // namespace testsupport
