// What the host makes of listing lines a server lies in, and which names it will not create on a Windows
// disk. Portable: runs natively under the sanitizers and under Wine.
#include <gtest/gtest.h>

#include <string>

#include "Listing.h"
#include "Text.h"

namespace {

using host::DateTime;

// A fixed present is passed to the parser, so how it reads a listing's dates never depends on the
// clock of the run.
const DateTime kNow{2024, 6, 15, 12, 0, 0};

// Each line must come out as an entry, as a line left out on purpose (blank, the total line, the
// directory itself and its parent) or as an unreadable line, and the two kinds of absence must be
// told apart.
TEST(ListingSafety, ListLinesThatCannotBeReadAreToldFromLinesThatAreLeftOutOnPurpose) {
    struct Case {
        const char* line;
        bool entry;
        bool unreadable;
    };
    // A negative size, a size too large to hold, an unknown month, a year with a non-digit and a
    // line with no name are unreadable, while a day out of range still keeps the entry.
    const Case cases[] = {
        {"-rw-r--r--   1 u  g  5 Jan  2  2020 good.txt", true, false},
        {"", false, false},
        {"total 12", false, false},
        {"drwxr-xr-x   2 u  g  4096 Jan  2  2020 .", false, false},
        {"drwxr-xr-x   2 u  g  4096 Jan  2  2020 ..", false, false},
        {"-rw-r--r--   1 u  g  -5 Jan  2  2020 negative.txt", false, true},
        {"-rw-r--r--   1 u  g  123456789012345678901234 Jan  2  2020 huge.txt", false, true},
        {"-rw-r--r--   1 u  g  5 Foo  2  2020 month.txt", false, true},
        {"-rw-r--r--   1 u  g  5 Jan 42  2020 day.txt", true, false},  // kept, with no date
        {"-rw-r--r--   1 u  g  5 Jan  2  20x0 year.txt", false, true},
        {"-rw-r--r--   1 u  g  5 Jan  2  2020", false, true},
        {"garbage", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The flag starts at the opposite of the expected value, so a parser that leaves it
        // untouched fails instead of passing by chance.
        bool unreadable = !c.unreadable;
        const auto entry = host::ParseListLine(c.line, kNow, &unreadable);
        EXPECT_EQ(entry.has_value(), c.entry);
        EXPECT_EQ(unreadable, c.unreadable);
    }
}

TEST(ListingSafety, AnMlsdFileWhoseSizeCannotBeReadIsNotPassedOffAsEmpty) {
    struct Case {
        const char* line;
        bool entry;
        bool unreadable;
    };
    // The current and parent directory facts are left out without complaint, while a file size
    // that is negative or overflows, or a line with no name after the facts, is unreadable.
    const Case cases[] = {
        {"type=file;size=5;modify=20200102030405; a.txt", true, false},
        {"type=file;size=-5;modify=20200102030405; negative.txt", false, true},
        {"type=file;size=99999999999999999999;modify=20200102030405; huge.txt", false, true},
        {"type=dir;size=-1;modify=20200102030405; dir", true, false},  // a directory's size is never used
        {"type=cdir;modify=20200102030405; .", false, false},
        {"type=pdir;modify=20200102030405; ..", false, false},
        {"type=file;size=5", false, true},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Set against the expectation, as above, so the parser must write the flag on every line.
        bool unreadable = !c.unreadable;
        const auto entry = host::ParseMlsdLine(c.line, &unreadable);
        EXPECT_EQ(entry.has_value(), c.entry);
        EXPECT_EQ(unreadable, c.unreadable);
    }
}

TEST(ListingSafety, NamesWindowsCannotCreateAreNamedWithTheReason) {
    struct Case {
        std::wstring name;
        const wchar_t* reason;  // part of the reason, or empty for a name Windows takes
    };
    // Device names match in any case, on the part before the first dot even with a space before
    // it, and with a superscript digit; COM10, CONSOLE and a device name after the dot are
    // allowed, 255 characters pass and 256 do not.
    const Case cases[] = {
        {L"readme.txt", L""},
        {L"CONSOLE.txt", L""},
        {L"COM10", L""},
        {L"x.con", L""},
        {L".profile", L""},
        {L"a b", L""},
        {std::wstring(255, L'n'), L""},
        {L"CON", L"'CON' is a device name"},
        {L"con", L"'CON' is a device name"},
        {L"aux.txt", L"'AUX' is a device name"},
        {L"nul .tar.gz", L"'NUL' is a device name"},
        {L"Com1", L"'COM1' is a device name"},
        {L"lpt9.log", L"'LPT9' is a device name"},
        {L"COM\u00b9", L"is a device name"},
        {L"CONIN$", L"is a device name"},
        {L"a*b?c", L"the character '*'"},
        {L"a<b", L"the character '<'"},
        {L"a|b", L"the character '|'"},
        {L"a\"b", L"the character '\"'"},
        {L"a:b", L"the character ':'"},
        {L"tab\there", L"the character '?'"},
        {L"dot.", L"trailing dot or space"},
        {L"space ", L"trailing dot or space"},
        {std::wstring(256, L'n'), L"longer than 255 characters"},
        {L"", L"empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(common::ToUtf8(c.name));
        const std::wstring problem = host::WindowsNameProblem(c.name);
        // An empty reason asks for no problem at all; otherwise only that part of the message must
        // appear, so the wording around it may change.
        if (*c.reason == 0) {
            EXPECT_EQ(problem, L"");
        } else {
            EXPECT_NE(problem.find(c.reason), std::wstring::npos) << common::ToUtf8(problem);
        }
    }
}

}  // namespace
