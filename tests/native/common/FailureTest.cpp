// The one description of a failure, as every program's messages show it.
#include "Failure.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "HostApi.h"

namespace {

std::wstring DescribeWhatIsThrownBy(const std::function<void()>& thrower) {
    try {
        thrower();
    } catch (...) {
        return common::DescribeCurrentException();
    }
    return L"(nothing thrown)";
}

TEST(Failure, DescribesWhatIsBeingHandled) {
    struct Case {
        const char* what;
        std::function<void()> thrower;
        std::wstring text;
    } cases[] = {
        {"a host error by its description", [] { throw common::HostError(L"Class not registered"); },
         L"Class not registered"},
        {"any other exception by its text, read as UTF-8", [] { throw std::runtime_error("caf\xc3\xa9"); },
         L"caf\u00e9"},
        {"running out of memory in words", [] { throw std::bad_alloc(); }, L"Out of memory"},
        {"what is not an exception", [] { throw 42; }, L"Unknown error"},
        {"an empty host error never as nothing", [] { throw common::HostError(L""); }, L"Unknown error"},
        {"an empty text never as nothing", [] { throw std::runtime_error(""); }, L"Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DescribeWhatIsThrownBy(c.thrower), c.text);
    }
}

TEST(Failure, DescribeExceptionPrefersTheHostsDescription) {
    EXPECT_EQ(common::DescribeException(common::HostError(L"Type mismatch")), L"Type mismatch");
    EXPECT_EQ(common::DescribeException(std::runtime_error("bad")), L"bad");
}

}  // namespace
