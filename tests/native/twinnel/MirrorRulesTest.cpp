// Port, check box and name rules, and the calendar arithmetic of dates.
#include <gtest/gtest.h>

#include <cmath>

#include "HostApi.h"
#include "MirrorRules.h"

namespace twinnel {
namespace {

// Whole decimal numbers from 1 to 65535 are accepted, and leading zeros are allowed, so "021"
// gives 21. A sign, an inner space, a fraction, text, zero, 65536, or a number too long for any
// integer gives no port rather than a wrapped or clamped one.
TEST(ParsePortTest, AcceptsWholeNumbersFromOneTo65535) {
    const struct {
        const wchar_t* text;
        std::optional<std::int32_t> port;
    } cases[] = {
        {L"21", 21},
        {L"1", 1},
        {L"021", 21},
        {L"32768", 32768},
        {L"65535", 65535},
        {L"0", std::nullopt},
        {L"65536", std::nullopt},
        {L"", std::nullopt},
        {L"-21", std::nullopt},
        {L"2 1", std::nullopt},
        {L"21.0", std::nullopt},
        {L"abc", std::nullopt},
        {L"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        // The trace names the text, so a failing case in the table can be told apart from the
        // others.
        SCOPED_TRACE(::testing::Message() << "port text '" << c.text << "'");
        EXPECT_EQ(ParsePort(c.text), c.port);
    }
}

// Spaces around the digit are dropped, as " 2 " shows, but only 0, 1 and 2 come back. Negative,
// larger, fractional, word or empty input gives nothing, so the box is left as it was.
TEST(ParseCheckValueTest, OnlyZeroOneOrTwoSetTheBox) {
    const struct {
        const wchar_t* text;
        std::optional<int> value;
    } cases[] = {
        {L"0", 0},
        {L"1", 1},
        {L"2", 2},
        {L" 2 ", 2},
        {L"-1", std::nullopt},
        {L"5", std::nullopt},
        {L"yes", std::nullopt},
        {L"", std::nullopt},
        {L"1.5", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "'" << c.text << "'");
        EXPECT_EQ(ParseCheckValue(c.text), c.value);
    }
}

// Refused names are the empty one, names made only of dots and spaces, any name with a slash of
// either kind, a colon or a control character. Dots inside a name ("x..y") or at its front
// (".hidden") are kept.
TEST(IsUnsafeNameTest, RefusesNamesThatLeaveTheDirectory) {
    for (const wchar_t* name :
         {L"", L".", L"..", L"...", L". .", L"a/b", L"..\\x", L"c:evil", L"/etc", L"x\\", L"a\tb"}) {
        SCOPED_TRACE(::testing::Message() << "'" << name << "'");
        EXPECT_TRUE(IsUnsafeName(name));
    }
    for (const wchar_t* name : {L"a", L".hidden", L"a b", L"x..y"}) {
        SCOPED_TRACE(::testing::Message() << "'" << name << "'");
        EXPECT_FALSE(IsUnsafeName(name));
    }
}

TEST(OtherSideTest, IsTheDestinationOfEachSource) {
    EXPECT_EQ(OtherSide(common::SideLocal), common::SideRemote);
    EXPECT_EQ(OtherSide(common::SideRemote), common::SideLocal);
}

// Local paths compare without regard to case, treat '/' and '\' alike, and ignore a trailing
// separator, so "C:\" matches "c:". Remote paths keep case and only '/' separates, so "/html" and
// "\html" differ, while "/" and "//" still match.
TEST(SameDirectoryTest, ComparesAsEachSidesPathsCompare) {
    constexpr std::int32_t kLocal = common::SideLocal;
    constexpr std::int32_t kRemote = common::SideRemote;
    const struct {
        std::int32_t side;
        const wchar_t* a;
        const wchar_t* b;
        bool same;
    } cases[] = {
        {kLocal, L"C:\\Up\\Site", L"c:\\up\\site", true},
        {kLocal, L"C:\\Up\\Site\\", L"C:/Up/Site", true},
        {kLocal, L"C:\\", L"c:", true},
        {kLocal, L"C:\\Up\\Site", L"C:\\Up\\Sites", false},
        {kLocal, L"C:\\Up", L"C:\\Up\\Site", false},
        {kRemote, L"/html/", L"/html", true},
        {kRemote, L"/html", L"/HTML", false},
        {kRemote, L"/html", L"\\html", false},
        {kRemote, L"/", L"//", true},
        {kRemote, L"/a/b", L"/a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.side << " " << c.a << " | " << c.b);
        EXPECT_EQ(SameDirectory(c.side, c.a, c.b), c.same);
    }
}

// The child must be the parent, then a separator, then at least one more character. The directory
// itself with a trailing separator, the parent, and a sibling sharing a prefix ("/wwwx" under
// "/www") all fail, and so does a remote path that differs only in case.
TEST(IsBelowTest, WantsTheParentASeparatorAndAName) {
    constexpr std::int32_t kLocal = common::SideLocal;
    constexpr std::int32_t kRemote = common::SideRemote;
    const struct {
        std::int32_t side;
        const wchar_t* child;
        const wchar_t* parent;
        bool below;
    } cases[] = {
        {kLocal, L"C:\\up\\s", L"C:\\up", true},
        {kLocal, L"c:/UP/s/t", L"C:\\up\\", true},
        {kLocal, L"C:\\s", L"C:\\", true},
        {kLocal, L"C:\\up\\", L"C:\\up", false},  // the directory itself with a trailing separator ("..." resolved)
        {kLocal, L"C:\\up", L"C:\\up", false},
        {kLocal, L"C:\\", L"C:\\up", false},        // the parent
        {kLocal, L"C:\\upload", L"C:\\up", false},  // a sibling that begins alike
        {kLocal, L"D:\\up\\s", L"C:\\up", false},
        {kRemote, L"/www/s", L"/www", true},
        {kRemote, L"/s", L"/", true},
        {kRemote, L"/www/", L"/www", false},
        {kRemote, L"/WWW/s", L"/www", false},
        {kRemote, L"/wwwx", L"/www", false},
        {kRemote, L"/", L"/www", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.side << " " << c.child << " in " << c.parent);
        EXPECT_EQ(IsBelow(c.side, c.child, c.parent), c.below);
    }
}

// A letter drive needs a separator after its colon, so "C:" and the drive-relative "C:upload"
// fail. A leading separator of either kind passes, UNC paths included, but a leading space or a
// digit drive does not.
TEST(IsAbsoluteLocalPathTest, WantsADriveAndSeparatorOrALeadingSeparator) {
    for (const wchar_t* path : {L"C:\\upload", L"c:/upload", L"z:\\", L"\\\\server\\share", L"\\upload", L"/upload"}) {
        SCOPED_TRACE(::testing::Message() << "'" << path << "'");
        EXPECT_TRUE(IsAbsoluteLocalPath(path));
    }
    for (const wchar_t* path : {L"", L"upload", L".", L"..\\up", L"C:", L"C:upload", L"1:\\x", L" C:\\x"}) {
        SCOPED_TRACE(::testing::Message() << "'" << path << "'");
        EXPECT_FALSE(IsAbsoluteLocalPath(path));
    }
}

// Case folding reaches letters beyond ASCII, as the accented pair shows. Only trailing dots and
// spaces are dropped, so a leading space or an inner dot still makes the key differ.
TEST(WindowsNameKeyTest, IgnoresCaseAndTrailingDotsAndSpaces) {
    EXPECT_EQ(WindowsNameKey(L"b.TXT"), WindowsNameKey(L"B.txt"));
    EXPECT_EQ(WindowsNameKey(L"a.txt. "), WindowsNameKey(L"A.TXT"));
    EXPECT_EQ(WindowsNameKey(L"\u00e9t\u00e9"), WindowsNameKey(L"\u00c9T\u00c9"));
    EXPECT_NE(WindowsNameKey(L" a"), WindowsNameKey(L"a"));
    EXPECT_NE(WindowsNameKey(L"a.b"), WindowsNameKey(L"ab"));
}

// Each unit out of range carries into the next larger one, in both directions. For example (0,0,0)
// first reads year 0 as 2000, then month 0 as December 1999, then day 0 as 30 November 1999.
TEST(DateFromPartsTest, CarriesEveryUnitIntoTheNextLarger) {
    const double jan1 = DateFromParts(2024, 1, 1, 0, 0, 0);
    // Day zero is 1899-12-30, so 1900-01-01 is day 2.
    EXPECT_EQ(DateFromParts(1899, 12, 30, 0, 0, 0), 0.0);
    EXPECT_EQ(DateFromParts(1900, 1, 1, 0, 0, 0), 2.0);
    EXPECT_EQ(jan1, 45292.0);
    EXPECT_EQ(DateFromParts(2023, 13, 1, 0, 0, 0), jan1);  // month 13
    EXPECT_EQ(DateFromParts(2024, 0, 1, 0, 0, 0), DateFromParts(2023, 12, 1, 0, 0, 0));
    EXPECT_EQ(DateFromParts(2023, 12, 32, 0, 0, 0), jan1);                               // day 32
    EXPECT_EQ(DateFromParts(2024, 3, 0, 0, 0, 0), DateFromParts(2024, 2, 29, 0, 0, 0));  // leap year
    EXPECT_EQ(DateFromParts(2024, 1, 1, 0, 75, 0), DateFromParts(2024, 1, 1, 1, 15, 0));
    EXPECT_EQ(DateFromParts(2023, 12, 31, 24, 0, 0), jan1);  // hour 24
    EXPECT_EQ(DateFromParts(2024, 1, 1, 0, 0, -1), DateFromParts(2023, 12, 31, 23, 59, 59));
    // A time of day is a fraction of one day: 6 hours adds 0.25.
    EXPECT_DOUBLE_EQ(DateFromParts(2024, 1, 1, 6, 0, 0), jan1 + 0.25);
    EXPECT_EQ(DateFromParts(24, 1, 1, 0, 0, 0), jan1);  // two-digit years
    EXPECT_EQ(DateFromParts(99, 1, 1, 0, 0, 0), DateFromParts(1999, 1, 1, 0, 0, 0));
    EXPECT_EQ(DateFromParts(0, 0, 0, 0, 0, 0), DateFromParts(1999, 11, 30, 0, 0, 0));  // what a host writes for none
}

// Times on one day before day zero still rise with the clock, and so does the step into day zero
// itself.
TEST(DateFromPartsTest, KeepsEarlyDatesInTimeOrder) {
    EXPECT_LT(DateFromParts(1899, 12, 29, 6, 0, 0), DateFromParts(1899, 12, 29, 18, 0, 0));
    EXPECT_LT(DateFromParts(1899, 12, 29, 18, 0, 0), DateFromParts(1899, 12, 30, 0, 0, 0));
}

// The check runs on the date after carrying. For example, 24:00 on 9999-12-31 becomes year 10000,
// and day 0 of January 100 becomes a day in year 99, so both throw.
TEST(DateFromPartsTest, RefusesDatesOutsideYears100To9999) {
    EXPECT_NO_THROW(DateFromParts(100, 1, 1, 0, 0, 0));
    EXPECT_NO_THROW(DateFromParts(9999, 12, 31, 23, 59, 59));
    EXPECT_THROW(DateFromParts(9999, 12, 31, 24, 0, 0), common::HostError);
    EXPECT_THROW(DateFromParts(10000, 1, 1, 0, 0, 0), common::HostError);
    EXPECT_THROW(DateFromParts(9999, 13, 1, 0, 0, 0), common::HostError);
    EXPECT_THROW(DateFromParts(-1, 1, 1, 0, 0, 0), common::HostError);
    EXPECT_THROW(DateFromParts(100, 1, 0, 0, 0, 0), common::HostError);
}

}  // namespace
}  // namespace twinnel
