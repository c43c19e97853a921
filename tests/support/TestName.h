// A name of the running test's own, for its folders and files: tests of one program, programs run side by
// side and runs one after another never meet in one folder. For GoogleTest programs (header only).
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Text.h"

namespace testsupport {

// prefix, the running test's name and this process's id ("host-ListsBothSides-42"); the '/' of a
// parameterised test's name becomes '-'.
inline std::wstring TestUniqueName(const std::wstring& prefix) {
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::wstring name = prefix + common::FromUtf8(test) + L"-" + std::to_wstring(GetCurrentProcessId());
    for (wchar_t& c : name) {
        c = c == L'/' ? L'-' : c;
    }
    return name;
}

}  // namespace testsupport
