// One table of settings store cases, run against every profile-file implementation: natively with the
// portable one, under Wine with the Win32 functions. A test program includes this once and instantiates
//   INSTANTIATE_TEST_SUITE_P(Name, SettingsStoreCases, testing::Values(StoreImplementation{...}));
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "SettingsStore.h"

namespace settings_cases {

namespace fs = std::filesystem;

// One parameter of the suite: a name for test output and two factories that SetUp calls once per
// test, so each test gets a fresh profile-file implementation and code page.
struct StoreImplementation {
    std::string name;
    std::function<std::unique_ptr<common::ProfileFile>()> makeProfile;
    std::function<std::unique_ptr<common::CodePage>()> makeCodePage;
};

// gtest prints a parameter through operator<< when one exists, so failing cases show the
// implementation's name instead of raw bytes.
inline std::ostream& operator<<(std::ostream& os, const StoreImplementation& implementation) {
    return os << implementation.name;
}

// Passes every call on and counts the writes, so a test can tell that nothing was attempted.
class CountingProfile final : public common::ProfileFile {
public:
    // Owns the wrapped implementation, which lives exactly as long as this wrapper.
    explicit CountingProfile(std::unique_ptr<common::ProfileFile> inner) : inner_(std::move(inner)) {}
    // Reads go straight through and are not counted, so a test that only reads can expect writes
    // to stay 0.
    std::uint32_t GetPrivateProfileStringA(const std::string& section,
                                           const std::string& key,
                                           const std::string& def,
                                           char* buffer,
                                           std::uint32_t size,
                                           const std::string& file) override {
        return inner_->GetPrivateProfileStringA(section, key, def, buffer, size, file);
    }
    bool WritePrivateProfileStringA(const std::string& section,
                                    const std::string& key,
                                    const std::string& value,
                                    const std::string& file) override {
        // Counted before forwarding, so a write that the inner implementation rejects still counts
        // as attempted.
        ++writes;
        return inner_->WritePrivateProfileStringA(section, key, value, file);
    }
    // Write calls since construction; SetUp makes a new wrapper for every test, so each test
    // starts at 0.
    int writes = 0;

private:
    std::unique_ptr<common::ProfileFile> inner_;
};

// Runs once per StoreImplementation; every test gets its own temporary folder, counting wrapper
// and store, and messages_ collects what the store reports so the test can check it.
class SettingsStoreCases : public testing::TestWithParam<StoreImplementation> {
protected:
    void SetUp() override {
        std::random_device random;
        // Two random numbers in the name keep repeated or parallel runs out of each other's
        // folders; create_directories throws when it fails, which fails the test.
        dir_ = fs::temp_directory_path() / ("settings-store-" + std::to_string(random()) + std::to_string(random()));
        fs::create_directories(dir_);
        // The store is given the counting wrapper, not the raw implementation, so every write the
        // store makes is counted.
        profile_ = std::make_unique<CountingProfile>(GetParam().makeProfile());
        codePage_ = GetParam().makeCodePage();
        // The report callback appends each text to messages_, and tests compare that vector with
        // the exact texts they expect.
        store_ = std::make_unique<common::SettingsStore>(
            *profile_, *codePage_, [this](const std::wstring& text) { messages_.push_back(text); });
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }

    // Each case gets a file of its own: Wine caches profile files and may not notice a rewrite within
    // the file system's timestamp resolution.
    fs::path IniPath(const std::string& name = "Mirror.Ini") const { return dir_ / name; }
    // Points the store at a file in this test's folder; WritesCreateFileAndSection calls it before
    // any file exists.
    void UseIni(const std::string& name = "Mirror.Ini") { store_->SetINIFileName(IniPath(name).wstring()); }

    // Binary mode writes the \r\n of the test strings as they are, without text-mode newline
    // translation.
    void WriteIni(const std::string& bytes, const std::string& name = "Mirror.Ini") const {
        std::ofstream out(IniPath(name), std::ios::binary);
        out << bytes;
    }
    // Raw bytes of the whole file, so the tests can compare line endings and 8-bit characters
    // exactly.
    std::string ReadIni(const std::string& name = "Mirror.Ini") const {
        std::ifstream in(IniPath(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Names directly in the test folder; an empty result shows that a refused or failed write left
    // no file behind.
    std::vector<std::wstring> DirEntries() const {
        std::vector<std::wstring> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            names.push_back(entry.path().filename().wstring());
        }
        return names;
    }

    fs::path dir_;
    std::unique_ptr<CountingProfile> profile_;
    std::unique_ptr<common::CodePage> codePage_;
    // Declared after profile_ and codePage_, so it is destroyed first and never outlives the
    // objects it refers to.
    std::unique_ptr<common::SettingsStore> store_;
    std::vector<std::wstring> messages_;
};

using Messages = std::vector<std::wstring>;

// One row of the read table: the file's bytes or no file at all, the key and default given to
// GetValue, and the text and reports expected back.
struct ReadCase {
    const char* what;
    std::optional<std::string> file;  // nothing: no file
    std::wstring key;
    // The rows give it std::monostate for no default, text, a bool, a float or NullValue.
    common::SettingDefault def;
    std::wstring expected;
    Messages messages;
};

inline std::vector<ReadCase> ReadCases() {
    // Its keys sit outside [Settings], so the rows expect their defaults and not these values.
    const std::string otherSection = "[Other]\r\nLocalDir=d:\\x\r\nHost=h\r\n";
    const std::string settings = "[Settings]\r\nHost=ftp.example.org\r\nPort=20\r\nEmpty=\r\n";
    // 1500 is past the 1022 characters the rows pin down as the longest value that comes back
    // whole.
    const std::string x1500(1500, 'x');
    const std::wstring wx1500(1500, L'x');
    const std::wstring wx1022(1022, L'x');
    const std::wstring upload = L"c:\\upload";
    // Bool defaults read back as True and False, floats without trailing zeros (3090, 1275.5), and
    // only a NullValue default produces a report.
    return {
        {"missing file, text default", std::nullopt, L"LocalDir", upload, upload, {}},
        {"missing file, true default", std::nullopt, L"Recursive", true, L"True", {}},
        {"missing file, false default", std::nullopt, L"IgnoreDates", false, L"False", {}},
        {"missing file, no default", std::nullopt, L"LocalDir", std::monostate{}, L"", {}},
        {"missing section, text default", otherSection, L"LocalDir", upload, upload, {}},
        {"missing section, true default", otherSection, L"Host", true, L"True", {}},
        {"missing section, false default", otherSection, L"Host", false, L"False", {}},
        {"missing key, text default", settings, L"LocalDir", upload, upload, {}},
        {"missing key, true default", settings, L"Recursive", true, L"True", {}},
        {"missing key, false default", settings, L"IgnoreDates", false, L"False", {}},
        {"missing key, no default", settings, L"LocalDir", std::monostate{}, L"", {}},
        {"present but empty beats the default", settings, L"Empty", upload, L"", {}},
        {"present value", settings, L"Host", std::wstring(L"ftp.example.com"), L"ftp.example.org", {}},
        {"names match in any case", "[sETTINGS]\r\nport=20\r\n", L"PORT", std::wstring(L"21"), L"20", {}},
        {"stored value over 1022 is cut",
         "[Settings]\r\nLong=" + x1500 + "\r\n",
         L"Long",
         std::monostate{},
         wx1022,
         {}},
        {"stored value of 1022 is whole",
         "[Settings]\r\nLong=" + std::string(1022, 'x') + "\r\n",
         L"Long",
         std::monostate{},
         wx1022,
         {}},
        {"default over 1022 is cut", std::nullopt, L"Long", wx1500, wx1022, {}},
        {"float default, whole", std::nullopt, L"Left", 3090.0f, L"3090", {}},
        {"float default, fraction", std::nullopt, L"Top", 1275.5f, L"1275.5", {}},
        {"null default", settings, L"Host", common::NullValue{}, L"", {L"Error reading settings Invalid use of Null"}},
        {"blanks around name and value", "[Settings]\r\n  Host  =  a b  \r\n", L"Host", std::monostate{}, L"a b", {}},
        {"matching quotes are dropped", "[Settings]\r\nHost=\"a b\"\r\n", L"Host", std::monostate{}, L"a b", {}},
        {"unmatched quotes stay", "[Settings]\r\nHost='a\"\r\n", L"Host", std::monostate{}, L"'a\"", {}},
        {"trailing blanks of the default are dropped", std::nullopt, L"Host", std::wstring(L"a b  "), L"a b", {}},
    };
}

// Each row gets a file name of its own (case1.ini, case2.ini, ...), so no earlier row's file can
// answer for a later one; rows with no file never create theirs.
TEST_P(SettingsStoreCases, ReadTable) {
    int number = 0;
    for (const ReadCase& c : ReadCases()) {
        SCOPED_TRACE(c.what);
        const std::string name = "case" + std::to_string(++number) + ".ini";
        if (c.file) {
            WriteIni(*c.file, name);
        }
        // Cleared per row so each row's reports are compared on their own.
        messages_.clear();
        UseIni(name);
        EXPECT_EQ(store_->GetValue(c.key, c.def), c.expected);
        EXPECT_EQ(messages_, c.messages);
    }
    // No row, not even one with a missing file, may lead to a write attempt.
    EXPECT_EQ(profile_->writes, 0);
}

// With no file name set the store only reports the misuse: nothing is written and nothing appears
// in the folder.
TEST_P(SettingsStoreCases, SetValueBeforeSetIniFileNameWritesNothing) {
    store_->SetValue(L"Port", L"21");
    EXPECT_EQ(messages_, Messages{L"SetValue() called before SetINIFileName()"});
    EXPECT_EQ(profile_->writes, 0);
    EXPECT_TRUE(DirEntries().empty());
}

TEST_P(SettingsStoreCases, UnwritablePathsReportKeyAndValue) {
    // Two paths that cannot be written: a file in a folder that does not exist, and the test
    // folder itself, which is a directory.
    const fs::path paths[] = {dir_ / "missing" / "Mirror.Ini", dir_};
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        messages_.clear();
        store_->SetINIFileName(path.wstring());
        store_->SetValue(L"Port", L"21");
        // The report names both key and value, and the next read gets the default 20, so nothing
        // was stored.
        EXPECT_EQ(messages_, Messages{L"Failed to set Port to 21"});
        EXPECT_EQ(store_->GetValue(L"Port", std::wstring(L"20")), L"20");
    }
    // The failed write must not create the missing folder on its way.
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_TRUE(DirEntries().empty());
}

TEST_P(SettingsStoreCases, WritesCreateFileAndSection) {
    UseIni();
    store_->SetValue(L"Host", L"ftp.example.com");
    store_->SetValue(L"Port", L"21");
    EXPECT_EQ(ReadIni(), "[Settings]\r\nHost=ftp.example.com\r\nPort=21\r\n");
    // With no default argument, GetValue returns the value just written.
    EXPECT_EQ(store_->GetValue(L"Port"), L"21");
    EXPECT_TRUE(messages_.empty());
}

// The programs refuse to save what ReadsBackWhole turns down; that must be exactly what the store cuts.
TEST_P(SettingsStoreCases, ReadsBackWholeSaysWhetherAWrittenValueComesBackUncut) {
    // The lengths straddle the 1022 limit; for each one ReadsBackWhole must predict exactly
    // whether GetValue returns the value unchanged.
    UseIni();
    for (const std::size_t length : {std::size_t{1021}, std::size_t{1022}, std::size_t{1023}, std::size_t{1500}}) {
        SCOPED_TRACE(length);
        const std::wstring value(length, L'v');
        store_->SetValue(L"Long", value);
        EXPECT_EQ(store_->GetValue(L"Long") == value, common::SettingsStore::ReadsBackWhole(value));
    }
    EXPECT_TRUE(messages_.empty());
}

// Key names match in any case ("port" finds Port); the value is replaced on its own line, and Port
// in [Other] and every other line keep their bytes.
TEST_P(SettingsStoreCases, ReplacingAValueLeavesOtherLinesAsTheyWere) {
    const std::string before = "[Other]\r\nPort=99\r\n[Settings]\r\nHost=a\r\nPort=20\r\nUser=me\r\n[Last]\r\nX=1\r\n";
    WriteIni(before);
    UseIni();
    store_->SetValue(L"port", L"21");
    EXPECT_EQ(ReadIni(), "[Other]\r\nPort=99\r\n[Settings]\r\nHost=a\r\nPort=21\r\nUser=me\r\n[Last]\r\nX=1\r\n");
    EXPECT_TRUE(messages_.empty());
}

// A new key goes at the end of its existing section, before the next section header, not at the
// end of the file.
TEST_P(SettingsStoreCases, NewKeyJoinsItsSection) {
    WriteIni("[Settings]\r\nHost=a\r\n[Other]\r\nX=1\r\n");
    UseIni();
    store_->SetValue(L"Port", L"21");
    EXPECT_EQ(ReadIni(), "[Settings]\r\nHost=a\r\nPort=21\r\n[Other]\r\nX=1\r\n");
    EXPECT_TRUE(messages_.empty());
}

// Values are stored as the code page's 8-bit bytes: characters it holds come back unchanged, and
// the others turn into '?' both on disk and when read back.
TEST_P(SettingsStoreCases, OnlyCharactersOfTheCodePageSurvive) {
    UseIni();
    store_->SetValue(L"LocalDir", L"c:\\caf\u00e9 \u20ac");
    store_->SetValue(L"Host", L"a\u4e2db\u0100c");  // no look-alike for either: the Latin A with macron stays '?'
    EXPECT_EQ(store_->GetValue(L"LocalDir"), L"c:\\caf\u00e9 \u20ac");
    EXPECT_EQ(store_->GetValue(L"Host"), L"a?b?c");
    EXPECT_EQ(ReadIni(), "[Settings]\r\nLocalDir=c:\\caf\xe9 \x80\r\nHost=a?b?c\r\n");
    EXPECT_TRUE(messages_.empty());
}

}  // namespace settings_cases
