#include "Text.h"

#include <gtest/gtest.h>

#include "HostApi.h"

namespace {

TEST(Text, Utf8RoundTripsBeyondTheBasicPlane) {
    const std::wstring text = L"a\u00e9\u20ac\U0001F600z";
    EXPECT_EQ(common::ToUtf8(text), "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z");
    EXPECT_EQ(common::FromUtf8(common::ToUtf8(text)), text);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(common::FromUtf8("a\xc3"), L"a\ufffd");
    EXPECT_EQ(common::FromUtf8("\xff"
                               "b"),
              L"\ufffd"
              L"b");
}

TEST(Text, TrimSpacesKeepsTabsAndLineBreaks) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {{L"  ftp://a/b  ", L"ftp://a/b"},
                 {L"ftp://a/b\r\n", L"ftp://a/b\r\n"},
                 {L"\tx ", L"\tx"},
                 {L"   ", L""},
                 {L"", L""}};
    for (const auto& c : cases) {
        EXPECT_EQ(common::TrimSpaces(c.in), c.out) << c.in;
    }
}

TEST(Text, UpperNameFoldsAsciiAndLatin1LettersOnly) {
    EXPECT_EQ(common::UpperName(L"ReadMe.txt"), L"README.TXT");
    EXPECT_EQ(common::UpperName(L"\u00e9t\u00e9 \u00f7"), L"\u00c9T\u00c9 \u00f7");
    EXPECT_EQ(common::UpperName(L" a "), L" A ");  // no trimming
    // Beyond Latin-1 nothing changes, whatever the locale says of the letter.
    EXPECT_EQ(common::UpperName(L"\u0131\u03b1"), L"\u0131\u03b1");
}

TEST(HostNumbers, NarrowingOutsideTheRangeIsAnOverflow) {
    EXPECT_EQ(common::ToInt32(2147483647LL), 2147483647);
    EXPECT_EQ(common::ToInt32(-2147483648LL), -2147483647 - 1);
    try {
        common::ToInt32(2147483648LL);
        FAIL() << "no error";
    } catch (const common::HostError& e) {
        EXPECT_EQ(e.Description(), L"Overflow");
    }
    EXPECT_THROW(common::ToInt16(32768), common::HostError);
    EXPECT_EQ(common::ToInt16(-32768), -32768);
}

}  // namespace
