// Text rules of the drop handling.
#include "DropRules.h"

#include "Failure.h"
#include "HostApi.h"
#include "LinkText.h"
#include "Text.h"

namespace flingpad {

namespace {

std::wstring NormalDirectory(std::wstring_view text) {
    std::wstring out = common::UpperName(text);
    for (auto& c : out) {
        if (c == L'/') {
            c = L'\\';
        }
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
    return common::MaskPasswords(link);
}

std::wstring QuoteDropped(std::wstring_view text) {
    return common::QuoteForMessage(text);
}

std::wstring DescribeError(const std::exception& e) {
    return common::DescribeException(e);
}

}  // namespace flingpad
