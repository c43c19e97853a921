#include "frmMain.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "FlingpadFakes.h"
#include "fakes/FakeHost.h"

namespace {

using flingpad::frmMain;
using flingpad::testing::FakeDropData;
using flingpad::testing::FakeSettings;
using flingpad::testing::FakeView;

const std::wstring kHelp =
    L"Drag FTP download links from browser to this window and then start download by clicking this button.";

// One drop window on a fake host with a download folder and a folder it may not enter; every case builds
// its own, so nothing one case does to the host, the window or the settings reaches the next.
struct Flingpad {
    Flingpad() {
        host.local.AddDir(L"/downloads");
        host.local.AddDir(L"/locked");
        host.local.unenterable.insert(L"/locked");
        settings.values[L"DownloadDir"] = L"/downloads";
    }

    // Starts the window and forgets what start-up did, so each test sees only its own calls.
    void Load() {
        form.Form_Load();
        host.calls.clear();
        view.topmost.clear();
    }

    void Drop(FakeDropData& data) {
        std::int32_t effect = 1;
        std::int16_t button = 1;
        std::int16_t shift = 0;
        float x = 10;
        float y = 20;
        form.Form_OLEDragDrop(data, effect, button, shift, x, y);
    }

    std::vector<std::wstring> QueuedUrls() const {
        std::vector<std::wstring> out;
        for (const auto& item : host.queue) {
            out.push_back(item.name);
        }
        return out;
    }

    fakes::FakeHost host;
    FakeView view;
    FakeSettings settings;
    std::function<void()> beforeCreate;
    frmMain form{view, settings,
                 [this] {
                     if (beforeCreate) {
                         beforeCreate();
                     }
                     return host.Factory()();
                 },
                 L"C:\\Apps\\Flingpad"};
};

class FlingpadMain : public ::testing::Test, public Flingpad {};

const std::wstring kLink = L"ftp://user:password@127.0.0.1:2121/dir/file.bin";

// A drop of text (the clipboard's CF_UNICODETEXT) and/or a file list onto the started window, after
// `setup` has put the host or the window into the state the case is about.
struct DropCase {
    const char* name;
    bool text = true;
    bool fileList = false;
    std::wstring content = kLink;
    std::function<void(Flingpad&)> setup;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> queued;
    std::wstring label;
    bool pending = false;
};

void PrintTo(const DropCase& c, std::ostream* out) {
    *out << c.name;
}

class FlingpadDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(FlingpadDrop, ShowsQueuesAndLabelsAsTheCaseSays) {
    const DropCase& c = GetParam();
    Flingpad t;
    t.Load();
    if (c.setup) {
        c.setup(t);
    }
    FakeDropData data(c.text, c.fileList, c.content);
    t.Drop(data);

    EXPECT_EQ(t.view.messages, c.messages);
    EXPECT_EQ(t.QueuedUrls(), c.queued);
    for (const auto& item : t.host.queue) {
        EXPECT_EQ(item.destDir, L"/downloads");
    }
    EXPECT_EQ(t.view.label, c.label);
    EXPECT_EQ(t.view.beeps, c.queued.empty() ? 0 : 1);
    EXPECT_EQ(t.form.TransferPending, c.pending);
    EXPECT_EQ(t.host.CountOf("TransferQueue"), 0);
    // Both formats are always asked, whatever the first answer was.
    EXPECT_EQ(data.asked, (std::vector<int>{1, 15}));
}

const std::wstring kEnterFailed = L" - the link was not added. Check the download directory in the settings (...).";

INSTANTIATE_TEST_SUITE_P(
    Cases,
    FlingpadDrop,
    ::testing::Values(
        DropCase{.name = "text only", .queued = {kLink}, .label = L"File Added"},
        DropCase{.name = "file list only", .text = false, .fileList = true, .content = L"", .label = L"Drag Here"},
        DropCase{.name = "text and file list", .fileList = true, .queued = {kLink}, .label = L"File Added"},
        DropCase{.name = "neither",
                 .text = false,
                 .messages = {L"Unknown data format dragged to Flingpad!"},
                 .label = L"Drag Here"},
        DropCase{.name = "spaces trimmed",
                 .content = L"  ftp://h/f.bin  ",
                 .queued = {L"ftp://h/f.bin"},
                 .label = L"File Added"},
        DropCase{.name = "line break kept",
                 .content = L"ftp://h/f.bin\r\n ",
                 .queued = {L"ftp://h/f.bin\r\n"},
                 .label = L"File Added"},
        DropCase{.name = "unparsable",
                 .content = L" not a link ",
                 .messages = {L"Couldn't parse dropped URL: not a link"},
                 .label = L"Drag Here"},
        DropCase{.name = "unparsable, password not shown",
                 .content = L"ftp://u:pw@h:x/f",
                 .messages = {L"Couldn't parse dropped URL: ftp://u:***@h:x/f"},
                 .label = L"Drag Here"},
        DropCase{.name = "malformed link, password not shown",
                 .content = L"ftp:/u:TypoSecret@127.0.0.1/files/a.bin",
                 .messages = {L"Couldn't parse dropped URL: ftp:/u:***@127.0.0.1/files/a.bin"},
                 .label = L"Drag Here"},
        DropCase{.name = "no scheme, password not shown",
                 .content = L"u:NoSchemeSecret@127.0.0.1/a.bin",
                 .messages = {L"Couldn't parse dropped URL: u:***@127.0.0.1/a.bin"},
                 .label = L"Drag Here"},
        DropCase{.name = "huge text quoted short on one line",
                 .content = L"x\r\n" + std::wstring(20000, L'x'),
                 .messages = {L"Couldn't parse dropped URL: x  " + std::wstring(197, L'x') + L"..."},
                 .label = L"Drag Here"},
        DropCase{.name = "host error quoting both links, passwords not shown",
                 .content = L"ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin",
                 .setup =
                     [](Flingpad& t) {
                         t.host.FailCall("AddToQueue", L"Refused: ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin");
                     },
                 .messages = {L"Flingpad error Refused: ftp://u:***@h/b.bin  ftp://u2:***@h/c.bin"},
                 .label = L"Drag Here"},
        DropCase{.name = "port 80",
                 .content = L"ftp://h:80/f",
                 .messages = {L"Tossbox! can only handle FTP downloads"},
                 .label = L"Drag Here"},
        DropCase{.name = "port 8080",
                 .content = L"ftp://h:8080/f",
                 .messages = {L"Tossbox! can only handle FTP downloads"},
                 .label = L"Drag Here"},
        DropCase{.name = "http link",
                 .content = L"http://h/f",
                 .messages = {L"Tossbox! can only handle FTP downloads"},
                 .label = L"Drag Here"},
        DropCase{.name = "port 21", .content = L"ftp://h:21/f", .queued = {L"ftp://h:21/f"}, .label = L"File Added"},
        DropCase{.name = "port 8081",
                 .content = L"ftp://h:8081/f",
                 .queued = {L"ftp://h:8081/f"},
                 .label = L"File Added"},
        DropCase{.name = "auto start",
                 .setup = [](Flingpad& t) { t.form.AutoStart = true; },
                 .queued = {kLink},
                 .label = L"Started",
                 .pending = true},
        DropCase{.name = "host gone, attached again",
                 .setup =
                     [](Flingpad& t) {
                         t.host.alive = false;
                         t.beforeCreate = [&t] { t.host.alive = true; };
                     },
                 .queued = {kLink},
                 .label = L"File Added"},
        DropCase{.name = "host gone for good",
                 .setup =
                     [](Flingpad& t) {
                         t.host.alive = false;
                         t.host.createFailure = L"Server execution failed";
                     },
                 .messages = {L"Flingpad error The RPC server is unavailable."},
                 .label = L"Drag Here"},
        DropCase{.name = "host error",
                 .setup = [](Flingpad& t) { t.host.FailCall("AddToQueue", L"Permission denied"); },
                 .messages = {L"Flingpad error Permission denied"},
                 .label = L"Drag Here"},
        DropCase{.name = "missing download directory",
                 .setup = [](Flingpad& t) { t.form.DownloadDir = L"/nowhere"; },
                 .messages = {L"Couldn't enter the download directory /nowhere" + kEnterFailed},
                 .label = L"Drag Here"},
        DropCase{.name = "download directory refused",
                 .setup = [](Flingpad& t) { t.form.DownloadDir = L"/locked"; },
                 .messages = {L"Couldn't enter the download directory /locked" + kEnterFailed},
                 .label = L"Drag Here"},
        DropCase{.name = "download directory current already",
                 .setup =
                     [](Flingpad& t) {
                         t.host.local.cwd = L"/downloads";
                         t.form.DownloadDir = L"/downloads/";
                     },
                 .queued = {kLink},
                 .label = L"File Added"},
        DropCase{.name = "empty download directory",
                 .setup = [](Flingpad& t) { t.form.DownloadDir = L""; },
                 .messages = {L"Couldn't enter the download directory " + kEnterFailed},
                 .label = L"Drag Here"}),
    [](const ::testing::TestParamInfo<DropCase>& info) {
        std::string name;
        for (const char* p = info.param.name; *p; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST_F(FlingpadMain, DropCallsTheHostInOrderWithTheirArgumentForms) {
    Load();
    FakeDropData data(true, false, L" ftp://u:p@h/f.bin ");
    Drop(data);
    const std::vector<std::string> expected = {"GetCurrentDir", "SeparateURLComponents", "GetCurrentDir",
                                               "ChDir",         "GetCurrentDir",         "AddToQueue"};
    EXPECT_EQ(host.CallNames(), expected);
    EXPECT_EQ(host.calls[0].args, (std::vector<std::wstring>{L"i16:0"}));
    EXPECT_EQ(host.calls[1].args[0], L"&str:ftp://u:p@h/f.bin");
    EXPECT_EQ(host.calls[1].args[2], L"&i32:0");
    EXPECT_EQ(host.calls[3].args, (std::vector<std::wstring>{L"i16:0", L"&str:/downloads"}));
    EXPECT_EQ(host.calls[5].args, (std::vector<std::wstring>{L"i16:3", L"&str:ftp://u:p@h/f.bin", L"i16:0", L"i16:0"}));
}

TEST_F(FlingpadMain, RefusedLinksNeverTouchTheDownloadDirectory) {
    Load();
    FakeDropData data(true, false, L"ftp://h:8080/f");
    Drop(data);
    EXPECT_EQ(host.CountOf("ChDir"), 0);
    EXPECT_EQ(host.CountOf("AddToQueue"), 0);
}

TEST_F(FlingpadMain, UnknownFormatAsksTheHostNothing) {
    Load();
    FakeDropData data(false, false);
    Drop(data);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FlingpadMain, ReattachingGivesANewListenerAndReleasesTheOldObject) {
    Load();
    const auto firstId = form.ListenerId;
    host.alive = false;
    beforeCreate = [this] { host.alive = true; };
    FakeDropData data(false, true);
    Drop(data);
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(host.created, 2);
    EXPECT_EQ(host.released, 1);
    EXPECT_NE(form.ListenerId, firstId);
    EXPECT_EQ(host.CountOf("ShowWindow"), 2);
}

TEST_F(FlingpadMain, FailingTextOfTheDropIsShownAsAnError) {
    Load();
    FakeDropData data(true, false);
    data.textFailure = L"Invalid FORMATETC structure";
    Drop(data);
    EXPECT_EQ(view.messages, (std::vector<std::wstring>{L"Flingpad error Invalid FORMATETC structure"}));
}

TEST_F(FlingpadMain, DropsOnEachControlActLikeDropsOnTheWindow) {
    using Handler = void (frmMain::*)(flingpad::DropData&, std::int32_t&, std::int16_t&, std::int16_t&, float&, float&);
    const Handler handlers[] = {&frmMain::Form_OLEDragDrop, &frmMain::lblMsg_OLEDragDrop, &frmMain::cmdGo_OLEDragDrop,
                                &frmMain::cmdSettings_OLEDragDrop};
    Load();
    int n = 0;
    for (const auto handler : handlers) {
        const std::wstring link = L"ftp://h/f" + std::to_wstring(++n);
        FakeDropData data(true, false, link);
        std::int32_t effect = 1;
        std::int16_t button = 1;
        std::int16_t shift = 0;
        float x = 1;
        float y = 2;
        (form.*handler)(data, effect, button, shift, x, y);
        ASSERT_FALSE(host.queue.empty());
        EXPECT_EQ(host.queue.back().name, link);
        EXPECT_EQ(effect, 1);
    }
    EXPECT_EQ(host.queue.size(), 4u);
    EXPECT_EQ(view.beeps, 4);
}

TEST_F(FlingpadMain, GoWhenAttachedStartsAtTheNextTick) {
    Load();
    form.cmdGo_Click();
    EXPECT_EQ(view.label, L"Started");
    EXPECT_TRUE(form.TransferPending);
    EXPECT_EQ(host.CountOf("TransferQueue"), 0);
    form.Timer1_Timer();
    EXPECT_FALSE(form.TransferPending);
    EXPECT_EQ(host.CountOf("TransferQueue"), 1);
}

TEST_F(FlingpadMain, GoWhenNotAttachedExplains) {
    form.cmdGo_Click();
    EXPECT_EQ(view.messages, std::vector<std::wstring>{kHelp});
    EXPECT_EQ(view.label, L"Drag Here");
    EXPECT_FALSE(form.TransferPending);
}

TEST_F(FlingpadMain, SeveralRequestsWithinOneTickGiveOneTransfer) {
    Load();
    settings.values.clear();
    form.AutoStart = true;
    FakeDropData first(true, false, L"ftp://h/a");
    FakeDropData second(true, false, L"ftp://h/b");
    Drop(first);
    Drop(second);
    form.cmdGo_Click();
    form.Timer1_Timer();
    form.Timer1_Timer();
    ASSERT_EQ(host.transferred.size(), 1u);
    EXPECT_EQ(host.transferred[0].size(), 2u);
    EXPECT_EQ(view.label, L"Started");
}

TEST_F(FlingpadMain, TimerWithNothingPendingCallsNothing) {
    Load();
    form.Timer1_Timer();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(FlingpadMain, FailingTransferIsSilentAndNotRetried) {
    Load();
    host.FailCall("TransferQueue", L"The RPC server is unavailable.");
    form.cmdGo_Click();
    form.Timer1_Timer();
    form.Timer1_Timer();
    EXPECT_EQ(host.CountOf("TransferQueue"), 1);
    EXPECT_FALSE(form.TransferPending);
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FlingpadMain, LoadAttachesAndUnloadDetachesLeavingTheHostRunning) {
    form.Form_Load();
    EXPECT_EQ(settings.fileName, L"C:\\Apps\\Flingpad\\Drag.ini");
    EXPECT_EQ(host.CallNames(), (std::vector<std::string>{"RegisterEventListener", "ShowWindow"}));
    EXPECT_EQ(host.CallsTo("ShowWindow")[0].args, std::vector<std::wstring>{L"i16:2"});
    EXPECT_TRUE(form.Connected);
    EXPECT_EQ(form.ListenerId, 7);

    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    EXPECT_EQ(cancel, 0);
    EXPECT_EQ(host.CallsTo("UnregisterEventListener").at(0).args, std::vector<std::wstring>{L"i32:7"});
    EXPECT_EQ(host.released, 1);
    EXPECT_FALSE(form.FtpApi);
    EXPECT_FALSE(host.exited);
    EXPECT_TRUE(form.Connected);
}

TEST_F(FlingpadMain, ClosingSkipsAHostThatWentAway) {
    Load();
    host.alive = false;
    view.position = {1275, 300};
    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    EXPECT_EQ(host.released, 1);
    EXPECT_EQ(settings.values[L"WndX"], L"1275");
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FlingpadMain, StartWithoutTheHostEndsWithItsDescription) {
    host.createFailure = L"Class not registered";
    try {
        form.Form_Load();
        FAIL() << "start-up went on";
    } catch (const common::HostError& e) {
        EXPECT_EQ(e.Description(), L"Class not registered");
    }
    EXPECT_FALSE(form.Connected);
}

TEST_F(FlingpadMain, FirstStartIsCentredOnTopWithGoAndTheDefaultDirectory) {
    settings.values.clear();
    form.Form_Load();
    // (19200 - 1200) / 2 and (14400 - 1100) / 2 twips.
    EXPECT_FLOAT_EQ(view.position.left, 9000);
    EXPECT_FLOAT_EQ(view.position.top, 6650);
    EXPECT_FALSE(form.AutoStart);
    EXPECT_TRUE(form.AlwaysOnTop);
    EXPECT_EQ(form.DownloadDir, L"c:\\temp");
    EXPECT_TRUE(view.goEnabled);
    ASSERT_FALSE(view.topmost.empty());
    EXPECT_TRUE(view.topmost.back());
    EXPECT_TRUE(settings.writes.empty());
}

TEST_F(FlingpadMain, SavedPlaceIsRestoredAndWrittenBackAsWholeTwips) {
    struct Case {
        const wchar_t* x;
        const wchar_t* y;
        float left;
        float top;
    } cases[] = {
        {L"1275", L"300", 1275, 300},     {L"1275.5", L"-45", 1275.5f, -45},
        {L"junk", L"300", 9000, 300},  // unconvertible: the centred default, each edge on its own
        {L"", L"", 9000, 6650},           {L"40000", L"300", 9000, 6650},      // entirely off every monitor: centred
        {L"-5000", L"-5000", 9000, 6650}, {L"18000", L"13000", 18000, 13000},  // partly on the screen stays
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Flingpad t;
        t.settings.values = {{L"WndX", c.x}, {L"WndY", c.y}};
        t.form.Form_Load();
        EXPECT_FLOAT_EQ(t.view.position.left, c.left);
        EXPECT_FLOAT_EQ(t.view.position.top, c.top);
        EXPECT_EQ(t.settings.values[L"WndX"], c.x);  // stored values stay until the window closes
        EXPECT_TRUE(t.settings.writes.empty());

        t.view.position = {1275, 300};
        std::int16_t cancel = 0;
        t.form.Form_Unload(cancel);
        EXPECT_EQ(t.settings.writes,
                  (std::vector<std::pair<std::wstring, std::wstring>>{{L"WndX", L"1275"}, {L"WndY", L"300"}}));
    }
}

TEST_F(FlingpadMain, LoadINIValuesConvertsBooleansWithDefaultsForJunk) {
    struct Case {
        const wchar_t* autoStart;
        const wchar_t* alwaysOnTop;
        bool autoStartValue;
        bool alwaysOnTopValue;
    } cases[] = {
        {L"True", L"False", true, false}, {L"true", L"false", true, false}, {L"FALSE", L"TRUE", false, true},
        {L"-1", L"0", true, false},       {L"0", L"1", false, true},        {L"junk", L"junk", false, true},
        {L"", L"", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.autoStart << "/" << c.alwaysOnTop);
        Flingpad t;
        t.settings.values = {{L"AutoStart", c.autoStart}, {L"AlwaysOnTop", c.alwaysOnTop}, {L"DownloadDir", L""}};
        t.form.LoadINIValues();
        EXPECT_EQ(t.form.AutoStart, c.autoStartValue);
        EXPECT_EQ(t.form.AlwaysOnTop, c.alwaysOnTopValue);
        EXPECT_EQ(t.view.goEnabled, !c.autoStartValue);
        EXPECT_EQ(t.view.topmost, std::vector<bool>{c.alwaysOnTopValue});
        EXPECT_EQ(t.form.DownloadDir, L"");  // a present empty value is not the default
        EXPECT_EQ(t.settings.reads.back(), L"DownloadDir");
    }
}

TEST_F(FlingpadMain, SettingsButtonLeavesTheTopBandWhileTheDialogIsOpenAndReloadsAfter) {
    Load();
    view.onDialog = [this] {
        settings.values[L"AutoStart"] = L"True";
        settings.values[L"AlwaysOnTop"] = L"False";
        settings.values[L"DownloadDir"] = L"d:\\in";
    };
    form.cmdSettings_Click();
    EXPECT_EQ(view.topmostDuringDialog, std::optional<bool>(false));
    EXPECT_TRUE(form.AutoStart);
    EXPECT_FALSE(view.goEnabled);
    EXPECT_EQ(view.topmost.back(), false);
    EXPECT_EQ(form.DownloadDir, L"d:\\in");
}

}  // namespace
