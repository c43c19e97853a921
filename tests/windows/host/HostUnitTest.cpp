// The host's parsers on their own: links (what SeparateURLComponents and URL downloads see), the file
// name rule, the date text, and FTP listing lines of both kinds.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "Listing.h"
#include "Text.h"
#include "UrlParts.h"

namespace {

using host::DateTime;

TEST(UrlParts, DecodesUserPasswordAndPathAndKeepsBracketedHosts) {
    host::UrlParts p;
    ASSERT_TRUE(host::ParseUrl(L"ftp://us%40er:p%3Ass@[::1]:2121/a%20b/f%C3%BC.txt?x=1#frag", p));
    EXPECT_EQ(p.scheme, L"ftp");
    EXPECT_EQ(p.host, L"::1");
    EXPECT_EQ(p.port, 2121);
    EXPECT_EQ(p.user, L"us@er");
    EXPECT_EQ(p.password, L"p:ss");
    EXPECT_EQ(p.directory, L"/a b");
    EXPECT_EQ(p.filename, L"f\u00fc.txt");
    ASSERT_TRUE(host::ParseUrl(L"gopher://h", p));
    EXPECT_EQ(p.port, 0);
    EXPECT_FALSE(host::ParseUrl(L"ftp://[::1/x", p));
    EXPECT_FALSE(host::ParseUrl(L"ftp://user@/x", p));
    EXPECT_FALSE(host::ParseUrl(L"ftp://h:0/x", p));
}

TEST(UrlParts, MasksOnlyThePassword) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"ftp://joe:secret@host/x", L"ftp://joe:***@host/x"},
        {L"ftp://joe@host/x", L"ftp://joe@host/x"},
        {L"ftp://host/a@b", L"ftp://host/a@b"},
        {L"ftp://joe:se@cret@host:21/x", L"ftp://joe:***@host:21/x"},
        {L"x.txt", L"x.txt"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::MaskUrlPassword(c.in), c.out);
    }
}

TEST(UrlParts, MasksPasswordsOfEveryShapeADropMayHold) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin", L"ftp://u:***@h/b.bin\r\nftp://u2:***@h/c.bin"},
        {L"ftp:/u:TypoSecret@127.0.0.1/files/a.bin", L"ftp:/u:***@127.0.0.1/files/a.bin"},
        {L"u:NoSchemeSecret@127.0.0.1/a.bin", L"u:***@127.0.0.1/a.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::MaskUrlPassword(c.in), c.out);
        EXPECT_EQ(host::ShowLink(c.in).find(L"Secret"), std::wstring::npos);
    }
    // What the window and the log show of a huge link is one line of bounded length.
    const std::wstring huge = L"ftp://h/" + std::wstring(1000000, L'x');
    EXPECT_LT(host::ShowLink(huge).size(), 2000u);
    EXPECT_EQ(host::ShowLink(L"ftp://h/a\tb"), L"ftp://h/a b");
}

TEST(UrlParts, OneLinkKeepsATrailingLineBreakOutAndRefusesOneInside) {
    const struct {
        const wchar_t* in;
        std::optional<std::wstring> out;
    } cases[] = {
        {L"ftp://h/f.bin", L"ftp://h/f.bin"},
        {L"ftp://h/f.bin\r\n", L"ftp://h/f.bin"},
        {L"ftp://h/f.bin\n", L"ftp://h/f.bin"},
        {L"ftp://h/f.bin\r\n\r\n", L"ftp://h/f.bin"},
        {L"", L""},
        {L"\r\n", L""},
        {L"ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin", std::nullopt},
        {L"ftp://h/a\nb.bin", std::nullopt},
        {L"ftp://h/a\rb.bin\r\n", std::nullopt},
        {L"\r\nftp://h/f.bin", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(host::OneLink(c.in), c.out) << common::ToUtf8(c.in);
    }
}

TEST(UrlParts, SafeFileNames) {
    for (const wchar_t* ok : {L"a.txt", L"..a", L"a..", L"name with spaces", L"\u00fc.bin"}) {
        EXPECT_TRUE(host::IsSafeFileName(ok)) << common::ToUtf8(ok);
    }
    for (const wchar_t* bad : {L"", L".", L"..", L"a/b", L"a\\b", L"c:x", L"a\rb", L"a\nb"}) {
        EXPECT_FALSE(host::IsSafeFileName(bad)) << common::ToUtf8(bad);
    }
}

TEST(Listing, DateTextRoundTripsAndRejectsNonsense) {
    EXPECT_EQ(host::FormatDate(DateTime{2024, 2, 29, 23, 5, 9}), L"2024-02-29 23:05:09");
    auto t = host::ParseDateText(L"2024-02-29 23:05:09");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->second, 9);
    t = host::ParseDateText(L"2024-02-29 23:05");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->minute, 5);
    for (const wchar_t* bad : {L"", L"2023-02-29 00:00:00", L"2024-02-29T23:05:09", L"2024-2-29 23:05:09",
                               L"2024-02-29 24:00:00", L"2024-02-29 23:05:09 "}) {
        EXPECT_FALSE(host::ParseDateText(bad)) << common::ToUtf8(bad);
    }
    EXPECT_TRUE(host::ParseTimeVal("20240229230509.123"));
    EXPECT_FALSE(host::ParseTimeVal("2024022923050"));
    EXPECT_EQ(host::FormatTimeVal(DateTime{2001, 2, 3, 4, 5, 6}), "20010203040506");
}

TEST(Listing, MlsdLines) {
    auto e = host::ParseMlsdLine("type=file;size=5000000000;modify=20210304050607;perm=r; a b.txt");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name, L"a b.txt");
    EXPECT_EQ(e->type, host::kTypeFile);
    EXPECT_EQ(e->size, 5000000000LL);
    EXPECT_EQ(e->date, L"2021-03-04 05:06:07");
    e = host::ParseMlsdLine("Type=dir;Modify=20210304050607.5; sub");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, host::kTypeDirectory);
    e = host::ParseMlsdLine("type=OS.unix=symlink;size=3; link");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, host::kTypeOther);
    EXPECT_FALSE(host::ParseMlsdLine("type=cdir;modify=20210304050607; /x"));
    EXPECT_FALSE(host::ParseMlsdLine("type=pdir; .."));
    EXPECT_FALSE(host::ParseMlsdLine("garbage"));
}

TEST(Listing, UnixListLines) {
    const DateTime now{2024, 3, 10, 0, 0, 0};
    struct Case {
        const char* line;
        const wchar_t* name;
        int type;
        long long size;
        const wchar_t* date;
    } cases[] = {
        {"-rw-r--r--   1 joe  staff      1234 Mar  9 14:05 notes.txt", L"notes.txt", 0, 1234, L"2024-03-09 14:05:00"},
        {"-rw-r--r--   1 joe  staff      1234 Dec 24 08:00 xmas.txt", L"xmas.txt", 0, 1234, L"2023-12-24 08:00:00"},
        {"drwxr-xr-x   2 joe  staff      4096 Jan  1  2019 old dir", L"old dir", 1, 4096, L"2019-01-01 00:00:00"},
        {"lrwxrwxrwx   1 joe  staff         3 Mar  1 10:00 ln -> target", L"ln", 2, 3, L"2024-03-01 10:00:00"},
    };
    for (const Case& c : cases) {
        auto e = host::ParseListLine(c.line, now);
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(e->name, c.name);
        EXPECT_EQ(e->type, c.type);
        EXPECT_EQ(e->size, c.size);
        EXPECT_EQ(e->date, c.date);
    }
    EXPECT_FALSE(host::ParseListLine("total 12", now));
    EXPECT_FALSE(host::ParseListLine("drwxr-xr-x   2 joe  staff  4096 Jan  1  2019 ..", now));
}

}  // namespace
