// The store's table of cases on the portable profile file, and what only the portable side promises.
#include "common/SettingsStoreCases.h"
#include "fakes/PortableProfile.h"

#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using settings_cases::Messages;
using settings_cases::SettingsStoreCases;
using settings_cases::StoreImplementation;

INSTANTIATE_TEST_SUITE_P(Portable,
                         SettingsStoreCases,
                         testing::Values(StoreImplementation{"PortableProfile", fakes::MakePortableProfileFile,
                                                             fakes::MakeWindows1252CodePage}));

// The portable profile on its own, on a file of its own for each case.
class PortableProfileTest : public SettingsStoreCases {};

INSTANTIATE_TEST_SUITE_P(Portable,
                         PortableProfileTest,
                         testing::Values(StoreImplementation{"PortableProfile", fakes::MakePortableProfileFile,
                                                             fakes::MakeWindows1252CodePage}));

TEST_P(PortableProfileTest, WritesKeepEveryOtherByte) {
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    } cases[] = {
        {"comments, blank lines and odd spacing stay",
         "; kept\n\n[ Other ]\nPort = 99\n\n[Settings]\n; note\nPort = 20 \nHost=a\n\n[Last]\nX=1",
         "; kept\n\n[ Other ]\nPort = 99\n\n[Settings]\n; note\nPort=21\nHost=a\n\n[Last]\nX=1"},
        {"new key goes after the section's last entry, before its blank lines", "[Settings]\nHost=a\n\n[Other]\nX=1\n",
         "[Settings]\nHost=a\nPort=21\n\n[Other]\nX=1\n"},
        {"no final line break", "[Settings]\r\nHost=a", "[Settings]\r\nHost=a\r\nPort=21\r\n"},
        {"new section after text without final line break", "[Other]\r\nX=1",
         "[Other]\r\nX=1\r\n[Settings]\r\nPort=21\r\n"},
        {"only the first section of the name is written", "[Settings]\r\nHost=a\r\n[settings]\r\nPort=1\r\n",
         "[Settings]\r\nHost=a\r\nPort=21\r\n[settings]\r\nPort=1\r\n"},
        {"a comment that looks like the key is left alone", "[Settings]\r\n;Port=1\r\nPort=2\r\n",
         "[Settings]\r\n;Port=1\r\nPort=21\r\n"},
        {"the key keeps its spelling", "[Settings]\r\nPORT=20\r\n", "[Settings]\r\nPORT=21\r\n"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(++number) + ".ini";
        WriteIni(c.before, name);
        UseIni(name);
        store_->SetValue(L"Port", L"21");
        EXPECT_EQ(ReadIni(name), c.after);
    }
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(DirEntries().size(), std::size(cases)) << "no temporary file is left behind";
}

TEST_P(PortableProfileTest, BackslashesSeparateFoldersLikeOnWindows) {
    fs::create_directories(dir_ / "sub");
    store_->SetINIFileName(dir_.wstring() + L"\\sub\\Mirror.Ini");
    store_->SetValue(L"Port", L"21");
    EXPECT_TRUE(fs::exists(dir_ / "sub" / "Mirror.Ini"));
    EXPECT_EQ(store_->GetValue(L"Port"), L"21");
}

TEST_P(PortableProfileTest, KeepsFilePermissions) {
    WriteIni("[Settings]\r\nPort=20\r\n");
    fs::permissions(IniPath(), fs::perms::owner_read | fs::perms::owner_write);
    UseIni();
    store_->SetValue(L"Port", L"21");
    EXPECT_EQ(fs::status(IniPath()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST(Windows1252CodePage, EveryByteRoundTripsAndOnlyItsCharactersSurvive) {
    auto codePage = fakes::MakeWindows1252CodePage();
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    EXPECT_EQ(codePage->ToAnsi(codePage->FromAnsi(all)), all);
    EXPECT_EQ(codePage->FromAnsi("\x80\x8a\x9f\xff"), L"\u20ac\u0160\u0178\u00ff");
    EXPECT_EQ(codePage->ToAnsi(L"\u20ac\u0100\u4e2d\U0001F600x"), "\x80???x");
}

// Code page and profile failures that the store must turn into its messages.
class ThrowingCodePage final : public common::CodePage {
public:
    std::string ToAnsi(std::wstring_view) override { throw std::runtime_error("Invalid procedure call or argument"); }
    std::wstring FromAnsi(std::string_view) override { return {}; }
};

TEST(SettingsStore, ErrorsInsideTheOperationsBecomeMessages) {
    auto profile = fakes::MakePortableProfileFile();
    ThrowingCodePage codePage;
    Messages messages;
    common::SettingsStore store(*profile, codePage, [&](const std::wstring& text) { messages.push_back(text); });
    store.SetINIFileName(L"Mirror.Ini");
    EXPECT_EQ(store.GetValue(L"Port", std::wstring(L"21")), L"");
    store.SetValue(L"Port", L"21");
    EXPECT_EQ(messages, (Messages{L"Error reading settings Invalid procedure call or argument",
                                  L"Error in Saving settings Invalid procedure call or argument"}));
    EXPECT_EQ(store.IniFileName(), L"Mirror.Ini");
}

TEST(SettingsStore, AMessageThatFailsDoesNotEscape) {
    auto profile = fakes::MakePortableProfileFile();
    auto codePage = fakes::MakeWindows1252CodePage();
    common::SettingsStore store(*profile, *codePage, [](const std::wstring&) { throw std::runtime_error("no box"); });
    EXPECT_NO_THROW(store.SetValue(L"Port", L"21"));
    EXPECT_NO_THROW(store.GetValue(L"Port", common::NullValue{}));
}

}  // namespace
