#include "LinkText.h"

#include <gtest/gtest.h>

#include "Text.h"

namespace {

using common::MaskPasswords;
using common::QuoteForMessage;

TEST(LinkText, MasksEveryUserPasswordShape) {
    const struct {
        const wchar_t* text;
        const wchar_t* shown;
    } cases[] = {
        // One well-formed link: only the password goes.
        {L"ftp://joe:secret@host/x", L"ftp://joe:***@host/x"},
        {L"ftp://joe:se@cret@host:21/x", L"ftp://joe:***@host:21/x"},
        {L"ftp://joe:pa/ss@host/x", L"ftp://joe:***@host/x"},
        {L"ftp://joe:pa://ss@host/x", L"ftp://joe:***@host/x"},
        {L"ftp://u:pw@h:x/f", L"ftp://u:***@h:x/f"},
        // Nothing to hide.
        {L"ftp://joe@host/x", L"ftp://joe@host/x"},
        {L"ftp://host/a@b", L"ftp://host/a@b"},
        {L"ftp://host:21/f", L"ftp://host:21/f"},
        {L"ftp://user:secret@host/a:b@c", L"ftp://user:***@host/a:b@c"},
        {L"anonymous@example.com", L"anonymous@example.com"},
        {L"", L""},
        {L"@", L"@"},
        {L"x:@", L"x:***@"},
        // Malformed links.
        {L"ftp:/u:TypoSecret@127.0.0.1/files/a.bin", L"ftp:/u:***@127.0.0.1/files/a.bin"},
        {L"u:NoSchemeSecret@127.0.0.1/a.bin", L"u:***@127.0.0.1/a.bin"},
        {L"ftp:u:pw@h/f", L"ftp:***@h/f"},
        {L"u:Secret://x@h/f", L"u:***@h/f"},
        {L"u:/pw@h/f", L"u:***@h/f"},
        {L"ftp:/joe@host/f", L"ftp:***@host/f"},
        // Several links in one text, whatever separates them.
        {L"ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin", L"ftp://u:***@h/b.bin\r\nftp://u2:***@h/c.bin"},
        {L"ftp://u:a@h\r\nu2:S2@h/c", L"ftp://u:***@h\r\nu2:***@h/c"},
        {L"ftp://u:a@h/b.bin ftp://u2:S2@h/c", L"ftp://u:***@h/b.bin ftp://u2:***@h/c"},
        {L"ftp://u:a@h/bftp://u2:S2@h/c", L"ftp://u:***@h/bftp://u2:***@h/c"},
        {L"ftp://u:a@h/b\tu2:S2@h/c", L"ftp://u:***@h/b\tu2:***@h/c"},
        {L"see\r\nftp://u:pw@h", L"see\r\nftp://u:***@h"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskPasswords(c.text), c.shown) << common::ToUtf8(c.text);
    }
}

TEST(LinkText, MaskingHidesAPasswordWhateverItHolds) {
    // A password with the characters a careless user might type unencoded never shows in part.
    for (const std::wstring password : {L"se cret", L"a@b@c", L"p:q", L"x/y?z#w", L"/lead", L"\u00e4\u4e2d"}) {
        for (const std::wstring& shape : {L"ftp://u:" + password + L"@h/f", L"u:" + password + L"@h/f",
                                          L"ftp://a:b@h/f\r\nftp://u:" + password + L"@h/f"}) {
            const std::wstring shown = MaskPasswords(shape);
            EXPECT_EQ(shown.find(password), std::wstring::npos) << common::ToUtf8(shape);
            EXPECT_NE(shown.find(L"***@h/f"), std::wstring::npos) << common::ToUtf8(shape);
        }
    }
}

TEST(LinkText, QuoteIsOneShortLineWithThePasswordMaskedBeforeTheCut) {
    EXPECT_EQ(QuoteForMessage(L"ftp://u:pw@h/f"), L"ftp://u:***@h/f");
    EXPECT_EQ(QuoteForMessage(L"a\r\nb\tc"), L"a  b c");
    EXPECT_EQ(QuoteForMessage(std::wstring(L"a\0b", 3)), L"a b");
    EXPECT_EQ(QuoteForMessage(std::wstring(200, L'x')), std::wstring(200, L'x'));
    EXPECT_EQ(QuoteForMessage(std::wstring(201, L'x')), std::wstring(200, L'x') + L"...");
    EXPECT_EQ(QuoteForMessage(L"abcdef", 3), L"abc...");
    // The cut falls inside the password: nothing of it shows.
    const std::wstring longSecret(300, L's');
    const std::wstring quoted = QuoteForMessage(L"ftp://u:" + longSecret + L"@h/f", 20);
    EXPECT_EQ(quoted, L"ftp://u:***@h/f");
    EXPECT_EQ(QuoteForMessage(L"ftp://u:" + longSecret + L"@" + std::wstring(300, L'h'), 20),
              L"ftp://u:***@hhhhhhhh...");
    // A surrogate pair is kept whole or left out whole.
    const std::wstring pair{L'a', L'b', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
    EXPECT_EQ(QuoteForMessage(pair, 3), L"ab...");
}

TEST(LinkText, LongTextIsMaskedInOnePass) {
    // A hostile drop of a megabyte of "@" and ":" must not take quadratic time (the sanitizer build would
    // take minutes); the result is checked only for size.
    std::wstring junk;
    for (int i = 0; i < 200000; ++i) {
        junk += L"a:b@";
        junk += (i % 3 == 0) ? L"\n" : (i % 3 == 1) ? L"/" : L"://";
    }
    EXPECT_LE(MaskPasswords(junk).size(), junk.size() + 3 * 200000);
}

}  // namespace
