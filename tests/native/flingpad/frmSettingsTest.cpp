#include "frmSettings.h"

#include <gtest/gtest.h>

#include "FlingpadFakes.h"
#include "fakes/FakeHost.h"
#include "frmMain.h"

namespace {

using flingpad::frmMain;
using flingpad::frmSettings;
using flingpad::testing::FakeDialogView;
using flingpad::testing::FakeSettings;
using flingpad::testing::FakeView;

class FlingpadSettings : public ::testing::Test {
protected:
    fakes::FakeHost host;
    FakeView view;
    FakeSettings settings;
    frmMain form{view, settings, host.Factory(), L"C:\\Apps"};
    FakeDialogView dialogView;
    frmSettings dialog{form, dialogView};
};

TEST_F(FlingpadSettings, LoadShowsWhatTheWindowUsesAndCentres) {
    struct Case {
        std::map<std::wstring, std::wstring> stored;
        std::int16_t autoStart;
        std::int16_t alwaysOnTop;
        std::wstring dir;
    } cases[] = {
        {{}, 0, 1, L"c:\\temp"},
        {{{L"AutoStart", L"true"}, {L"AlwaysOnTop", L"False"}, {L"DownloadDir", L"d:\\x"}}, 1, 0, L"d:\\x"},
        {{{L"AutoStart", L"junk"}, {L"AlwaysOnTop", L"junk"}, {L"DownloadDir", L""}}, 0, 1, L""},
        {{{L"AutoStart", L"7"}, {L"AlwaysOnTop", L"0"}}, 1, 0, L"c:\\temp"},
    };
    for (const auto& c : cases) {
        settings.values = c.stored;
        dialogView.position = {-1, -1};
        dialog.Form_Load();
        EXPECT_EQ(dialogView.autoStart, c.autoStart);
        EXPECT_EQ(dialogView.alwaysOnTop, c.alwaysOnTop);
        EXPECT_EQ(dialogView.downloadDir, c.dir);
        EXPECT_FLOAT_EQ(dialogView.position.left, (19200 - 4200) / 2.0f);
        EXPECT_FLOAT_EQ(dialogView.position.top, (14400 - 3000) / 2.0f);
        EXPECT_TRUE(settings.writes.empty());
    }
}

TEST_F(FlingpadSettings, OkWritesTheThreeKeysExactlyAsTyped) {
    struct Case {
        std::int16_t autoStart;
        std::int16_t alwaysOnTop;
        std::wstring dir;
        std::wstring autoText;
        std::wstring topText;
    } cases[] = {{1, 0, L" d:\\with spaces ", L"True", L"False"}, {0, 1, L"", L"False", L"True"}};
    for (const auto& c : cases) {
        settings.writes.clear();
        dialogView.closed = false;
        dialogView.autoStart = c.autoStart;
        dialogView.alwaysOnTop = c.alwaysOnTop;
        dialogView.downloadDir = c.dir;
        dialog.cmdOK_Click();
        const std::vector<std::pair<std::wstring, std::wstring>> expected = {
            {L"AutoStart", c.autoText}, {L"AlwaysOnTop", c.topText}, {L"DownloadDir", c.dir}};
        EXPECT_EQ(settings.writes, expected);
        EXPECT_TRUE(dialogView.closed);
    }
}

// The store gives back at most 1022 characters: a directory of 1022 is saved, a longer one would come back
// cut and is not saved at all; the other two keys are written either way.
TEST_F(FlingpadSettings, OkKeepsTheSavedDirectoryWhenTheNewOneIsTooLongToReadBack) {
    for (const std::size_t length : {std::size_t{1022}, std::size_t{1023}}) {
        SCOPED_TRACE(length);
        settings.values = {{L"DownloadDir", L"d:\\old"}};
        settings.writes.clear();
        dialogView.messages.clear();
        dialog.Form_Load();
        dialogView.downloadDir = std::wstring(length, L'd');
        dialogView.autoStart = 1;
        dialog.cmdOK_Click();
        EXPECT_TRUE(dialogView.closed);
        EXPECT_EQ(settings.values[L"AutoStart"], L"True");
        if (length == 1022) {
            EXPECT_EQ(settings.values[L"DownloadDir"], dialogView.downloadDir);
            EXPECT_TRUE(dialogView.messages.empty());
        } else {
            EXPECT_EQ(settings.values[L"DownloadDir"], L"d:\\old");
            EXPECT_EQ(dialogView.messages, (std::vector<std::wstring>{flingpad::kDownloadDirTooLong}));
        }
    }
}

TEST_F(FlingpadSettings, OkWithoutChangesCreatesTheMissingKeys) {
    dialog.Form_Load();
    dialog.cmdOK_Click();
    EXPECT_EQ(settings.values,
              (std::map<std::wstring, std::wstring>{
                  {L"AutoStart", L"False"}, {L"AlwaysOnTop", L"True"}, {L"DownloadDir", L"c:\\temp"}}));
}

TEST_F(FlingpadSettings, CancelWritesNothingAndCloses) {
    dialog.Form_Load();
    dialogView.autoStart = 1;
    dialogView.downloadDir = L"changed";
    dialog.cmdCancel_Click();
    EXPECT_TRUE(settings.writes.empty());
    EXPECT_TRUE(dialogView.closed);
}

TEST_F(FlingpadSettings, OkTakesEffectOnTheWindowAtOnce) {
    struct Case {
        std::int16_t autoStart;
        std::int16_t alwaysOnTop;
    } cases[] = {{1, 0}, {0, 1}};
    for (const auto& c : cases) {
        view.topmost.clear();
        view.onDialog = [&] {
            dialog.Form_Load();
            dialogView.autoStart = c.autoStart;
            dialogView.alwaysOnTop = c.alwaysOnTop;
            dialog.cmdOK_Click();
        };
        form.cmdSettings_Click();
        EXPECT_EQ(view.goEnabled, c.autoStart == 0);
        // Out of the top band while open, then as the dialog left it.
        EXPECT_EQ(view.topmost, (std::vector<bool>{false, c.alwaysOnTop == 1}));
    }
}

}  // namespace
