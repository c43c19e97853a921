// The shared listing-name rule: what may never be entered, created or queued, and ordinary names that pass.
#include "EntryName.h"

#include <gtest/gtest.h>

#include "Text.h"

TEST(IsSafeEntryNameTest, RefusesNamesThatLeaveTheDirectoryOrBreakACommand) {
    const std::wstring_view refused[] = {
        L"",      L".",      L"..",    L"...",     L"....",
        L".. ",   L" ..",    L". .",   L" ",       L"a/b",
        L"..\\x", L"c:evil", L"/etc",  L"x\\",     L"a\tb",
        L"a\rb",  L"a\nb",   L"\x01z", L"del\x7f", std::wstring_view(L"a\0b", 3),
    };
    for (const auto name : refused) {
        EXPECT_FALSE(common::IsSafeEntryName(name)) << common::ToUtf8(name);
    }
    for (const wchar_t* name : {L"a", L".hidden", L"a b", L"x..y", L"..a", L"a..", L" a", L"\u00fc.bin", L"a~b"}) {
        EXPECT_TRUE(common::IsSafeEntryName(name)) << common::ToUtf8(name);
    }
}
