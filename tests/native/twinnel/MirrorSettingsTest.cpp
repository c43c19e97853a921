// Restoring the nine fields from Mirror.Ini and saving them, with the password kept out of the file.
#include <gtest/gtest.h>

#include "Text.h"
#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using Lines = std::vector<std::wstring>;
using Keys = std::vector<std::string>;

// The keys the save writes, in the order it writes them; a close with no failing writes produces
// exactly this list.
const Keys kNineKeys = {"LocalDir", "optMirror", "Host",      "Port",       "Username",
                        "Password", "RemoteDir", "Recursive", "IgnoreDates"};

// Appends one key and value to the fixture's INI file before Form_Load reads it; repeated calls
// build up a single file.
void Store(Twinnel& t, const std::string& key, const std::string& value) {
    t.profile.files[kIniPath].emplace_back(key, value);
}

// Form_Load with no stored values sets the INI path and fills the window with its defaults.
// Closing then writes all nine keys: the direction as True, the check boxes as their state
// numbers, the password protected.
TEST(MirrorSettingsTest, WithoutAFileShowsTheDefaultsAndClosingWritesNineKeys) {
    Twinnel t;
    t.form.Form_Load();

    EXPECT_EQ(t.form.Settings.IniFileName(), L"C:\\Twinnel\\Mirror.Ini");
    EXPECT_EQ(t.view.texts, (std::map<TextField, std::wstring>{{TextField::LocalDir, L"c:\\upload"},
                                                               {TextField::HostName, L"ftp.example.com"},
                                                               {TextField::Port, L"21"},
                                                               {TextField::UserName, L"anonymous"},
                                                               {TextField::Password, L"anonymous@example.com"},
                                                               {TextField::RemoteDir, L"/upload/"}}));
    EXPECT_TRUE(t.view.localToRemote);
    EXPECT_EQ(t.view.checks[CheckField::Recursive], kChecked);
    EXPECT_EQ(t.view.checks[CheckField::IgnoreDates], kUnchecked);

    t.form.RequestClose();

    EXPECT_EQ(t.profile.writes, kNineKeys);
    EXPECT_EQ(t.profile.Value(kIniPath, "optMirror"), "True");
    EXPECT_EQ(t.profile.Value(kIniPath, "Recursive"), "1");
    EXPECT_EQ(t.profile.Value(kIniPath, "IgnoreDates"), "0");
    // The stored text reads back through Unprotect to the default password.
    EXPECT_EQ(t.protector.Unprotect(common::FromUtf8(*t.profile.Value(kIniPath, "Password"))),
              L"anonymous@example.com");
    EXPECT_TRUE(t.view.messages.empty());
}

// Only the exact text True selects local to remote. Other letter cases, empty and 1 all select the
// other direction, and Form_Unload writes back True or False.
TEST(MirrorSettingsTest, SelectsLocalToRemoteOnlyForExactlyTrue) {
    const struct {
        const char* stored;
        bool localToRemote;
    } cases[] = {{"True", true}, {"False", false}, {"true", false}, {"TRUE", false}, {"", false}, {"1", false}};
    for (const auto& c : cases) {
        Twinnel t;
        Store(t, "optMirror", c.stored);
        t.form.Form_Load();
        EXPECT_EQ(t.view.localToRemote, c.localToRemote) << c.stored;
        t.form.Form_Unload();
        EXPECT_EQ(t.profile.Value(kIniPath, "optMirror"), c.localToRemote ? "True" : "False");
    }
}

// Only 0, 1 and 2 are applied, to both boxes. Any other text leaves each box in its design state,
// and the value written back is the state the box ended in.
TEST(MirrorSettingsTest, SetsCheckBoxesOnlyFromZeroOneOrTwo) {
    const struct {
        const char* stored;
        int recursive;    // design state: checked
        int ignoreDates;  // design state: unchecked
    } cases[] = {
        {"0", kUnchecked, kUnchecked}, {"1", kChecked, kChecked},   {"2", kGrayed, kGrayed},
        {"-1", kChecked, kUnchecked},  {"5", kChecked, kUnchecked}, {"word", kChecked, kUnchecked},
        {"", kChecked, kUnchecked},
    };
    for (const auto& c : cases) {
        Twinnel t;
        Store(t, "Recursive", c.stored);
        Store(t, "IgnoreDates", c.stored);
        t.form.Form_Load();
        EXPECT_EQ(t.view.checks[CheckField::Recursive], c.recursive) << c.stored;
        EXPECT_EQ(t.view.checks[CheckField::IgnoreDates], c.ignoreDates) << c.stored;
        t.form.Form_Unload();
        EXPECT_EQ(t.profile.Value(kIniPath, "Recursive"), std::to_string(c.recursive));
    }
}

// Recursive stored as 2 loads as grayed, and the run stays at the top level: only top is sent, not
// sub/inner.
TEST(MirrorSettingsTest, AGrayedRecursiveBoxGivesARunThatIsNotRecursive) {
    Twinnel t;
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"Host", "ftp.test"}, {"LocalDir", "/src"}, {"RemoteDir", "/dst"}, {"Recursive", "2"}}) {
        Store(t, key, value);
    }
    t.host.local.AddFile(L"/src/top", 1, L"");
    t.host.local.AddFile(L"/src/sub/inner", 1, L"");
    t.form.Form_Load();

    t.form.cmdTwinnel_Click();

    ASSERT_EQ(t.host.transferred.size(), 1u);
    ASSERT_EQ(t.host.transferred[0].size(), 1u);
    EXPECT_EQ(t.host.transferred[0][0].name, L"top");
    // With no Password stored, ConnectEx gets the default password as its fourth argument.
    EXPECT_EQ(t.host.CallsTo("ConnectEx").at(0).args.at(3), L"&str:anonymous@example.com");
}

// A plainly stored password is accepted on load and rewritten protected on unload; in a new
// fixture the protected text loads back to the same password.
TEST(MirrorSettingsTest, ReadsPlainPasswordsAndWritesThemBackProtected) {
    Twinnel t;
    Store(t, "Password", "plain secret");
    t.form.Form_Load();
    EXPECT_EQ(t.view.texts[TextField::Password], L"plain secret");

    t.form.Form_Unload();
    const std::string stored = *t.profile.Value(kIniPath, "Password");
    EXPECT_EQ(stored.find("plain secret"), std::string::npos);
    EXPECT_EQ(t.protector.Unprotect(common::FromUtf8(stored)), L"plain secret");

    Twinnel again;  // the protected form reads back as the password
    Store(again, "Password", stored);
    again.form.Form_Load();
    EXPECT_EQ(again.view.texts[TextField::Password], L"plain secret");
}

// With every write failing, closing tries all nine keys and shows one message for each. The Port
// message names the value, but no message holds the password.
TEST(MirrorSettingsTest, NeverShowsOrStoresThePasswordInTheClear) {
    Twinnel t;
    t.form.Form_Load();
    t.view.texts[TextField::Password] = L"hunter2";
    t.profile.failWrites = true;

    t.form.RequestClose();

    ASSERT_EQ(t.view.messages.size(), 9u);  // every key is tried, each failure shown
    EXPECT_EQ(t.view.messages[3], L"Failed to set Port to 21");
    for (const auto& message : t.view.messages) {
        EXPECT_EQ(message.find(L"hunter2"), std::wstring::npos);
    }

    // Once writes work again, unload saves, and the stored password still does not contain the
    // plain text.
    t.profile.failWrites = false;
    t.form.Form_Unload();
    EXPECT_EQ(t.profile.Value(kIniPath, "Password")->find("hunter2"), std::string::npos);
}

// The store gives back at most 1022 characters of a value. The fake's protected form of n letters "x" is
// 5 + 4n characters: 254 letters give 1021 and are kept, 255 give 1025 and would come back cut.
TEST(MirrorSettingsTest, APasswordWhoseProtectedFormTheFileCannotGiveBackIsNotSaved) {
    Twinnel t;
    Store(t, "Password", "old secret");
    t.form.Form_Load();
    // Both lengths run on the same fixture: 254 gives a protected form the store can return, 255
    // one it cannot.
    for (const std::size_t length : {254u, 255u}) {
        SCOPED_TRACE(length);
        const std::wstring password(length, L'x');
        t.view.messages.clear();
        t.view.texts[TextField::Password] = password;
        t.form.Form_Unload();

        Twinnel again;
        // A new fixture reading the same profile stands for the next start of the program.
        again.profile = t.profile;
        again.form.Form_Load();
        if (length == 254) {
            EXPECT_TRUE(t.view.messages.empty());
            EXPECT_EQ(again.view.texts[TextField::Password], password);
            // The stored password is reset to the old value so that the 255 case can show a
            // refused save leaves what was there.
            t.profile.files[kIniPath] = {{"Password", "old secret"}};
        } else {
            // kPasswordTooLong is shown, and the next load still finds the old password.
            EXPECT_EQ(t.view.messages, (Lines{kPasswordTooLong}));
            EXPECT_EQ(again.view.texts[TextField::Password], L"old secret");
        }
    }
}

// An empty stored Host is kept as empty. A refused SetText for Port is skipped while the later
// keys still load, and an absent RemoteDir keeps its default.
TEST(MirrorSettingsTest, KeepsEmptyValuesAndSkipsAFailingStatement) {
    Twinnel t;
    Store(t, "Host", "");
    Store(t, "Port", "990");
    Store(t, "Username", "alice");
    t.view.failingSetText = TextField::Port;
    t.form.Form_Load();
    EXPECT_EQ(t.view.texts[TextField::HostName], L"");  // present but empty: not the default
    EXPECT_EQ(t.view.texts[TextField::Port], L"21");    // refused: the design text stays
    EXPECT_EQ(t.view.texts[TextField::UserName], L"alice");
    EXPECT_EQ(t.view.texts[TextField::RemoteDir], L"/upload/");
}

}  // namespace
}  // namespace twinnel::testing
