// Text rules of the drop handling.
#include "DropValues.h"

#include <cwctype>

#include "HostApi.h"
#include "Text.h"

namespace flingpad {

namespace {

std::wstring NormalDirectory(std::wstring_view text) {
    std::wstring out;
    for (wchar_t c : text) {
        out += c == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(c));
    }
    while (out.size() > 1 && out.back() == L'\\') {
        out.pop_back();
    }
    return out;
}

}  // namespace

bool SameDirectory(std::wstring_view a, std::wstring_view b) {
    return NormalDirectory(a) == NormalDirectory(b);
}

std::wstring MaskUrlPassword(std::wstring_view link) {
    std::wstring text(link);
    const auto scheme = text.find(L"://");
    if (scheme == std::wstring::npos) {
        return text;
    }
    const auto start = scheme + 3;
    const auto end = text.find_first_of(L"/?#", start);
    const auto authority = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    const auto at = authority.rfind(L'@');
    if (at == std::wstring::npos) {
        return text;
    }
    const auto colon = authority.find(L':');
    if (colon == std::wstring::npos || colon > at) {
        return text;
    }
    return text.replace(start + colon + 1, at - colon - 1, L"***");
}

std::wstring DescribeError(const std::exception& e) {
    if (const auto* hostError = dynamic_cast<const common::HostError*>(&e)) {
        return hostError->Description();
    }
    return common::FromUtf8(e.what());
}

}  // namespace flingpad
