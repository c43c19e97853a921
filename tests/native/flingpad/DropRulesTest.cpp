#include "DropRules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "HostApi.h"

namespace {

using flingpad::MaskUrlPassword;
using flingpad::SameDirectory;

TEST(DropRules, SameDirectoryIgnoresCaseSlashesAndTrailingSeparators) {
    EXPECT_TRUE(SameDirectory(L"C:\\Temp\\", L"c:/temp"));
    EXPECT_TRUE(SameDirectory(L"/downloads", L"/downloads/"));
    EXPECT_TRUE(SameDirectory(L"d:\\\u00c9t\u00e9", L"D:\\\u00e9T\u00c9\\"));  // Latin-1 letters too
    EXPECT_FALSE(SameDirectory(L"c:\\temp", L"c:\\temp2"));
    EXPECT_FALSE(SameDirectory(L"", L"c:\\"));
}

TEST(DropRules, MaskUrlPasswordHidesOnlyThePassword) {
    struct Case {
        const wchar_t* link;
        const wchar_t* shown;
    } cases[] = {{L"ftp://user:secret@host/a:b@c", L"ftp://user:***@host/a:b@c"},
                 {L"ftp://user@host/f", L"ftp://user@host/f"},
                 {L"ftp://host:21/f", L"ftp://host:21/f"},
                 {L"no link at all", L"no link at all"},
                 {L"ftp://u:p@ss@host", L"ftp://u:***@host"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MaskUrlPassword(c.link), c.shown) << c.link;
    }
}

TEST(DropRules, DescribeErrorPrefersTheHostsDescription) {
    EXPECT_EQ(flingpad::DescribeError(common::HostError(L"Class not registered")), L"Class not registered");
    EXPECT_EQ(flingpad::DescribeError(std::runtime_error("bad")), L"bad");
}

}  // namespace
