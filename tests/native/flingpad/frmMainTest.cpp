#include "frmMain.h"

#include <gtest/gtest.h>

#include "FlingpadFakes.h"
#include "fakes/FakeHost.h"

namespace {

using flingpad::frmMain;
using flingpad::testing::FakeDropData;
using flingpad::testing::FakeSettings;
using flingpad::testing::FakeView;

const std::wstring kHelp =
    L"Drag FTP download links from browser to this window and then start download by clicking this button.";

class FlingpadMain : public ::testing::Test {
public:
    FlingpadMain() {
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

struct DropCase {
    const char* name;
    bool text;
    bool fileList;
    std::wstring content;
    std::function<void(FlingpadMain&, fakes::FakeHost&, frmMain&)> setup;
    std::vector<std::wstring> messages;
    std::vector<std::wstring> queued;
    std::wstring label;
    bool pending = false;
};

TEST_F(FlingpadMain, DropTable) {
    const std::wstring link = L"ftp://user:password@127.0.0.1:2121/dir/file.bin";
    const auto none = [](FlingpadMain&, fakes::FakeHost&, frmMain&) {};
    const std::vector<DropCase> cases = {
        {"text only", true, false, link, none, {}, {link}, L"File Added"},
        {"file list only", false, true, L"", none, {}, {}, L"Drag Here"},
        {"text and file list", true, true, link, none, {}, {link}, L"File Added"},
        {"neither", false, false, link, none, {L"Unknown data format dragged to Flingpad!"}, {}, L"Drag Here"},
        {"spaces trimmed", true, false, L"  ftp://h/f.bin  ", none, {}, {L"ftp://h/f.bin"}, L"File Added"},
        {"line break kept", true, false, L"ftp://h/f.bin\r\n ", none, {}, {L"ftp://h/f.bin\r\n"}, L"File Added"},
        {"unparsable",
         true,
         false,
         L" not a link ",
         none,
         {L"Couldn't parse dropped URL: not a link"},
         {},
         L"Drag Here"},
        {"unparsable, password not shown",
         true,
         false,
         L"ftp://u:pw@h:x/f",
         none,
         {L"Couldn't parse dropped URL: ftp://u:***@h:x/f"},
         {},
         L"Drag Here"},
        {"malformed link, password not shown",
         true,
         false,
         L"ftp:/u:TypoSecret@127.0.0.1/files/a.bin",
         none,
         {L"Couldn't parse dropped URL: ftp:/u:***@127.0.0.1/files/a.bin"},
         {},
         L"Drag Here"},
        {"no scheme, password not shown",
         true,
         false,
         L"u:NoSchemeSecret@127.0.0.1/a.bin",
         none,
         {L"Couldn't parse dropped URL: u:***@127.0.0.1/a.bin"},
         {},
         L"Drag Here"},
        {"huge text quoted short on one line",
         true,
         false,
         L"x\r\n" + std::wstring(20000, L'x'),
         none,
         {L"Couldn't parse dropped URL: x  " + std::wstring(197, L'x') + L"..."},
         {},
         L"Drag Here"},
        {"host error quoting both links, passwords not shown",
         true,
         false,
         L"ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin",
         [](FlingpadMain&, fakes::FakeHost& h, frmMain&) {
             h.FailCall("AddToQueue", L"Refused: ftp://u:a@h/b.bin\r\nftp://u2:SecondSecret2@h/c.bin");
         },
         {L"Flingpad error Refused: ftp://u:***@h/b.bin  ftp://u2:***@h/c.bin"},
         {},
         L"Drag Here"},
        {"port 80", true, false, L"ftp://h:80/f", none, {L"Tossbox! can only handle FTP downloads"}, {}, L"Drag Here"},
        {"port 8080",
         true,
         false,
         L"ftp://h:8080/f",
         none,
         {L"Tossbox! can only handle FTP downloads"},
         {},
         L"Drag Here"},
        {"http link", true, false, L"http://h/f", none, {L"Tossbox! can only handle FTP downloads"}, {}, L"Drag Here"},
        {"port 21", true, false, L"ftp://h:21/f", none, {}, {L"ftp://h:21/f"}, L"File Added"},
        {"port 8081", true, false, L"ftp://h:8081/f", none, {}, {L"ftp://h:8081/f"}, L"File Added"},
        {"auto start",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost&, frmMain& f) { f.AutoStart = true; },
         {},
         {link},
         L"Started",
         true},
        {"host gone, attached again",
         true,
         false,
         link,
         [](FlingpadMain& t, fakes::FakeHost& h, frmMain&) {
             h.alive = false;
             t.beforeCreate = [&h] { h.alive = true; };
         },
         {},
         {link},
         L"File Added"},
        {"host gone for good",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost& h, frmMain&) {
             h.alive = false;
             h.createFailure = L"Server execution failed";
         },
         {L"Flingpad error The RPC server is unavailable."},
         {},
         L"Drag Here"},
        {"host error",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost& h, frmMain&) { h.FailCall("AddToQueue", L"Permission denied"); },
         {L"Flingpad error Permission denied"},
         {},
         L"Drag Here"},
        {"missing download directory",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost&, frmMain& f) { f.DownloadDir = L"/nowhere"; },
         {L"Couldn't enter the download directory /nowhere - the link was not added. Check the download "
          L"directory in the settings (...)."},
         {},
         L"Drag Here"},
        {"download directory refused",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost&, frmMain& f) { f.DownloadDir = L"/locked"; },
         {L"Couldn't enter the download directory /locked - the link was not added. Check the download "
          L"directory in the settings (...)."},
         {},
         L"Drag Here"},
        {"download directory current already",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost& h, frmMain& f) {
             h.local.cwd = L"/downloads";
             f.DownloadDir = L"/downloads/";
         },
         {},
         {link},
         L"File Added"},
        {"empty download directory",
         true,
         false,
         link,
         [](FlingpadMain&, fakes::FakeHost&, frmMain& f) { f.DownloadDir = L""; },
         {L"Couldn't enter the download directory  - the link was not added. Check the download directory in "
          L"the settings (...)."},
         {},
         L"Drag Here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fakes::FakeHost& h = host;
        h = fakes::FakeHost();
        h.local.AddDir(L"/downloads");
        h.local.AddDir(L"/locked");
        h.local.unenterable.insert(L"/locked");
        view = FakeView();
        beforeCreate = nullptr;
        Load();
        c.setup(*this, h, form);
        FakeDropData data(c.text, c.fileList, c.content);
        Drop(data);

        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(QueuedUrls(), c.queued);
        for (const auto& item : h.queue) {
            EXPECT_EQ(item.destDir, L"/downloads");
        }
        EXPECT_EQ(view.label, c.label);
        EXPECT_EQ(view.beeps, c.queued.empty() ? 0 : 1);
        EXPECT_EQ(form.TransferPending, c.pending);
        EXPECT_EQ(h.CountOf("TransferQueue"), 0);
        // Both formats are always asked, whatever the first answer was.
        EXPECT_EQ(data.asked, (std::vector<int>{1, 15}));
        form.AutoStart = false;
        form.TransferPending = false;
        form.DownloadDir = L"/downloads";
    }
}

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
        host = fakes::FakeHost();
        form.Connected = false;
        settings.values = {{L"WndX", c.x}, {L"WndY", c.y}};
        settings.writes.clear();
        form.Form_Load();
        EXPECT_FLOAT_EQ(view.position.left, c.left);
        EXPECT_FLOAT_EQ(view.position.top, c.top);
        EXPECT_EQ(settings.values[L"WndX"], c.x);  // stored values stay until the window closes
        EXPECT_TRUE(settings.writes.empty());
    }
    view.position = {1275, 300};
    std::int16_t cancel = 0;
    form.Form_Unload(cancel);
    EXPECT_EQ(settings.writes,
              (std::vector<std::pair<std::wstring, std::wstring>>{{L"WndX", L"1275"}, {L"WndY", L"300"}}));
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
        settings.values = {{L"AutoStart", c.autoStart}, {L"AlwaysOnTop", c.alwaysOnTop}, {L"DownloadDir", L""}};
        view.topmost.clear();
        form.LoadINIValues();
        EXPECT_EQ(form.AutoStart, c.autoStartValue);
        EXPECT_EQ(form.AlwaysOnTop, c.alwaysOnTopValue);
        EXPECT_EQ(view.goEnabled, !c.autoStartValue);
        EXPECT_EQ(view.topmost, std::vector<bool>{c.alwaysOnTopValue});
        EXPECT_EQ(form.DownloadDir, L"");  // a present empty value is not the default
    }
    EXPECT_EQ(settings.reads.back(), L"DownloadDir");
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
