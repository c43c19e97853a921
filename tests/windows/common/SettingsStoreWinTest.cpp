// The store's table of cases on the real Win32 profile functions and the system code page, and the
// DPAPI protector of the stored password.
#include <windows.h>

#include "common/SettingsStoreCases.h"

#include "DpapiProtector.h"
#include "Win32Profile.h"

namespace {

using settings_cases::SettingsStoreCases;
using settings_cases::StoreImplementation;

// The cases expect Windows-1252 as the system code page, the one of a Western Windows and Wine's default.
class Win32Store : public SettingsStoreCases {};

INSTANTIATE_TEST_SUITE_P(Win32,
                         SettingsStoreCases,
                         testing::Values(StoreImplementation{
                             "Win32Profile", [] { return std::make_unique<common::win::Win32ProfileFile>(); },
                             [] { return std::make_unique<common::win::AnsiCodePage>(); }}));

TEST(AnsiCodePage, IsTheOneTheCasesExpect) {
    EXPECT_EQ(GetACP(), 1252u);
}

TEST(DpapiProtector, RoundTripsAnyText) {
    common::win::DpapiProtector protector;
    const std::wstring texts[] = {L"anonymous@example.com", L"", L"p\u00e4ss w\u4e2drd \U0001F600",
                                  std::wstring(300, L'x')};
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
    EXPECT_EQ(stored.find(plain), std::wstring::npos);
    EXPECT_EQ(stored.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::wstring::npos)
        << "stored: " << testing::PrintToString(stored);
    EXPECT_NE(protector.Protect(plain), stored) << "each protection is salted";
}

TEST(DpapiProtector, TextThatIsNotAProtectedFormGivesNothing) {
    common::win::DpapiProtector protector;
    std::wstring damaged = protector.Protect(L"secret");
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == L'A' ? L'B' : L'A';
    const std::wstring texts[] = {L"anonymous@example.com", L"secret12", L"", L"QUJD", damaged};
    for (const std::wstring& text : texts) {
        EXPECT_EQ(protector.Unprotect(text), std::nullopt) << testing::PrintToString(text);
    }
}

}  // namespace
