// The store's table of cases on the real Win32 profile functions and the system code page, and the
// DPAPI protector of the stored password.
#include <windows.h>
#include <wincrypt.h>

#include "common/SettingsStoreCases.h"

#include "DpapiProtector.h"
#include "SettingsStore.h"
#include "Win32Profile.h"

#include <cstdio>
#include <filesystem>

namespace {

using settings_cases::SettingsStoreCases;
using settings_cases::StoreImplementation;

// The cases expect Windows-1252 as the system code page, the one of a Western Windows and Wine's default.
class Win32Store : public SettingsStoreCases {};

// Runs the shared store cases once more, on the real profile functions and code page. Each factory
// makes a fresh object every time it is called.
INSTANTIATE_TEST_SUITE_P(Win32,
                         SettingsStoreCases,
                         testing::Values(StoreImplementation{
                             "Win32Profile", [] { return std::make_unique<common::win::Win32ProfileFile>(); },
                             [] { return std::make_unique<common::win::AnsiCodePage>(); }}));

// When this fails, failures among the store cases may follow from the code page alone.
TEST(AnsiCodePage, IsTheOneTheCasesExpect) {
    EXPECT_EQ(GetACP(), 1252u);
}

// Each text must come back exactly. The texts include the empty string, a character beyond the
// Basic Multilingual Plane, 300 characters and a lone high surrogate that is not valid UTF-16.
// Every stored form is non-empty, even for empty input.
TEST(DpapiProtector, RoundTripsAnyText) {
    common::win::DpapiProtector protector;
    const std::wstring texts[] = {L"anonymous@example.com",          L"",
                                  L"p\u00e4ss w\u4e2drd \U0001F600", L"\u4e2d\u6587\u5bc6\u7801",
                                  std::wstring(300, L'x'),           std::wstring(L"lone \xD800 surrogate")};
    for (const std::wstring& plain : texts) {
        const std::wstring stored = protector.Protect(plain);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(protector.Unprotect(stored), plain);
    }
}

TEST(DpapiProtector, ProtectedFormIsOneLineOfBase64WithoutThePlainText) {
    common::win::DpapiProtector protector;
    const std::wstring plain = L"secret-password";
    const std::wstring stored = protector.Protect(plain);
    // Besides not containing the plain text, every character must come from the base64 alphabet
    // with its padding, so the form has no line breaks or spaces.
    EXPECT_EQ(stored.find(plain), std::wstring::npos);
    EXPECT_EQ(stored.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::wstring::npos)
        << "stored: " << testing::PrintToString(stored);
    EXPECT_NE(protector.Protect(plain), stored) << "each protection is salted";
}

TEST(DpapiProtector, TextThatIsNotAProtectedFormGivesNothing) {
    common::win::DpapiProtector protector;
    std::wstring damaged = protector.Protect(L"secret");
    // Swapping the middle character between 'A' and 'B' keeps the text base64 while changing the
    // protected data.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == L'A' ? L'B' : L'A';
    // Plain text, an empty string and a short base64 text that was never protected must all give
    // nullopt, as must the damaged form.
    const std::wstring texts[] = {L"anonymous@example.com", L"secret12", L"", L"QUJD", damaged};
    for (const std::wstring& text : texts) {
        EXPECT_EQ(protector.Unprotect(text), std::nullopt) << testing::PrintToString(text);
    }
}

// A form as versions before the compact one wrote it: UTF-16 under the old description.
std::wstring LegacyForm(const std::wstring& plain) {
    // The raw UTF-16 code units without a terminator: plain.size() times two bytes, with the empty
    // string giving a zero-length blob.
    DATA_BLOB in{static_cast<DWORD>(plain.size() * sizeof(wchar_t)),
                 reinterpret_cast<BYTE*>(const_cast<wchar_t*>(plain.data()))};
    DATA_BLOB out{};
    // Protected under the protector's legacy description, with no entropy and no prompt. A failure
    // returns an empty text, which the caller's ASSERT_FALSE reports.
    if (!CryptProtectData(&in, common::win::DpapiProtector::kLegacyDescription, nullptr, nullptr, nullptr,
                          CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        return {};
    }
    DWORD length = 0;
    // The first call asks only for the length, and the second fills the buffer. The resize then
    // drops what the written length does not cover, such as the terminator.
    CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &length);
    std::wstring text(length, L'\0');
    CryptBinaryToStringW(out.pbData, out.cbData, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, text.data(), &length);
    text.resize(length);
    // The output of CryptProtectData is freed with LocalFree.
    LocalFree(out.pbData);
    return text;
}

TEST(DpapiProtector, ReadsTheFormsEarlierVersionsWrote) {
    common::win::DpapiProtector protector;
    for (const std::wstring& plain : {std::wstring(L"s3cret"), std::wstring(), std::wstring(300, L'p')}) {
        const std::wstring stored = LegacyForm(plain);
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(protector.Unprotect(stored), plain);
    }
}

// The longest password whose protected form the settings store gives back whole (1022 characters) goes
// through the real store and comes back; one character more makes a form the store would cut. Before the
// compact form this limit was about 290 characters.
TEST(DpapiProtector, LongestPasswordTheStoreKeepsRoundTripsThroughIt) {
    common::win::DpapiProtector protector;
    // One slot of the store's buffer goes to the terminator, so a form can be at most kBufferSize
    // - 1 characters long to come back whole.
    const std::size_t readable = common::SettingsStore::kBufferSize - 1;
    std::size_t longest = 0;
    // Lengthens the password one character at a time while its form still fits. The bound of 2000
    // ends the search if forms never outgrow the limit.
    while (protector.Protect(std::wstring(longest + 1, L'x')).size() <= readable) {
        ++longest;
        ASSERT_LT(longest, 2000u);
    }
    EXPECT_GE(longest, 500u);
    std::printf("longest password kept whole: %zu characters\n", longest);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps concurrent runs from sharing one file, and the file is
    // removed at the end.
    const std::filesystem::path file =
        std::filesystem::path(temp) / (L"dpapi-limit-" + std::to_wstring(GetCurrentProcessId()) + L".ini");
    common::win::Win32ProfileFile profile;
    common::win::AnsiCodePage codePage;
    std::vector<std::wstring> messages;
    common::SettingsStore store(profile, codePage, [&](const std::wstring& text) { messages.push_back(text); });
    store.SetINIFileName(file.wstring());
    // The longest password must round-trip through the real file, and one more character must come
    // back different from what was written.
    for (const std::size_t length : {longest, longest + 1}) {
        const std::wstring plain(length, L'x');
        const std::wstring stored = protector.Protect(plain);
        store.SetValue(L"Password", stored);
        const std::wstring read = store.GetValue(L"Password");
        if (length == longest) {
            EXPECT_EQ(read, stored);
            EXPECT_EQ(protector.Unprotect(read), plain);
        } else {
            EXPECT_GT(stored.size(), readable);
            EXPECT_NE(read, stored);
        }
    }
    // No message was reported, not even for the value the store cut.
    EXPECT_TRUE(messages.empty());
    std::filesystem::remove(file);
}

}  // namespace
