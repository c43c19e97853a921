// The mirror run from the click to the beep: host calls and their forms, the field check, each failure
// path with the log it leaves, the error trap, and what happens to clicks and closes during a run.
#include <gtest/gtest.h>

#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using Lines = std::vector<std::wstring>;
using Names = std::vector<std::string>;

constexpr wchar_t kDate[] = L"2024-05-06 07:08:09";
constexpr wchar_t kFieldsMessage[] = L"You must fill in all fields before starting mirroring.";

// One full run on the fixture's defaults. The host name, port and local root are padded with
// spaces to show that the run trims its own copies. The single local file has no counterpart on
// the remote side, so it is queued and transferred.
TEST(MirrorRunTest, AttachesConnectsWalksTransfersAndDetaches) {
    Twinnel t;
    t.view.texts[TextField::HostName] = L"  ftp.test ";
    t.view.texts[TextField::Port] = L" 2121 ";
    t.view.texts[TextField::LocalDir] = L" /src ";
    t.host.local.AddFile(L"/src/a", 1, kDate);
    // A line left from before. The expected log lacks both it and the attach's own line, so a run
    // that gets past the field check starts from an empty log.
    t.view.log = {L"old line"};

    t.form.cmdTwinnel_Click();

    // The order is the contract: attach (register, show), connect, enter and check both roots,
    // clear the queue, list source then destination, queue what is missing, count and send, then
    // detach.
    EXPECT_EQ(t.host.CallNames(),
              (Names{"RegisterEventListener", "ShowWindow", "ConnectEx",
                     // each root entered and checked
                     "GetCurrentDir", "ChDir", "GetCurrentDir", "GetCurrentDir", "ChDir", "GetCurrentDir", "ClearQueue",
                     // source level: "..", then a (type, name): its size and date do not matter
                     "GetDirItemCount", "GetDirItem", "GetDirItem", "GetDirItem", "GetDirItem",
                     // destination level: ".." only, so a is missing there
                     "GetDirItemCount", "GetDirItem", "AddToQueue", "GetQueueItemCount", "TransferQueue",
                     "UnregisterEventListener", "ExitApp"}));
    // Arguments are recorded as text with their form in front; the window is shown with 1.
    EXPECT_EQ(t.host.CallsTo("ShowWindow")[0].args, Lines{L"i16:1"});
    // Host and port arrive trimmed, the port as a 32-bit value, with user and password as the
    // fixture's window holds them.
    EXPECT_EQ(t.host.CallsTo("ConnectEx")[0].args,
              (Lines{L"&str:ftp.test", L"&i32:2121", L"&str:user", L"&str:secret"}));
    // Side 0 is the local side and side 1 the remote one; the local root is entered first.
    EXPECT_EQ(t.host.CallsTo("ChDir")[0].args, (Lines{L"i16:0", L"&str:/src"}));
    EXPECT_EQ(t.host.CallsTo("ChDir")[1].args, (Lines{L"i16:1", L"&str:/dst"}));
    // Unregister gets back the id that registering produced, and ListenerId still holds it after
    // the run.
    EXPECT_EQ(t.host.CallsTo("UnregisterEventListener")[0].args, Lines{L"i32:7"});
    // "...done" follows the transfer only when TransferQueue returns without error; "Quorvel
    // resources freed" is the detach's line.
    EXPECT_EQ(t.view.log,
              (Lines{L"Transferring file a", L"Actual file transfer...", L"...done", L"Quorvel resources freed"}));
    ASSERT_EQ(t.host.transferred.size(), 1u);
    // The queued item goes to the remote root that the window gives.
    EXPECT_EQ(t.host.transferred[0].at(0).destDir, L"/dst");
    EXPECT_EQ(t.view.beeps, 1);
    EXPECT_TRUE(t.view.messages.empty());
    // The start button is disabled for the run and enabled again at its end: exactly two changes.
    EXPECT_EQ(t.view.buttonStates, (std::vector<bool>{false, true}));
    // The detach clears FtpApi, while ListenerId keeps its last value.
    EXPECT_EQ(t.form.FtpApi, nullptr);
    EXPECT_EQ(t.form.ListenerId, 7);
    EXPECT_EQ(t.host.released, 1);
    EXPECT_TRUE(t.host.listeners.empty());
    EXPECT_EQ(t.view.texts[TextField::HostName], L"  ftp.test ");  // only the run's copies are trimmed
}

// A root the host cannot enter stops the run before anything is listed, made, queued or sent: otherwise the
// walk would work wherever the host stands on that side.
TEST(MirrorRunTest, StopsWhenARootCannotBeEntered) {
    // The host is left standing in /other and /login, where other files and even a relative src
    // exist. A run that went on after a failed entry would list there and show it through the
    // walk's calls checked below.
    const struct {
        const char* what;
        bool localToRemote;
        const wchar_t* localDir;
        const wchar_t* remoteDir;
        const wchar_t* message;  // empty: the run goes on
    } cases[] = {
        {"local typo, uploading", true, L"/srx", L"/dst", L"Cannot enter the local directory '/srx'."},
        {"local typo, downloading", false, L"/srx", L"/dst", L"Cannot enter the local directory '/srx'."},
        {"local root that refuses entry", true, L"/locked", L"/dst", L"Cannot enter the local directory '/locked'."},
        {"empty local root", true, L"", L"/dst", L"Cannot enter the local directory ''."},
        {"blank local root, downloading", false, L"  ", L"/dst", L"Cannot enter the local directory ''."},
        {"relative local root that exists where the host is", true, L"src", L"/dst",
         L"Cannot enter the local directory 'src'."},
        {"missing remote root", true, L"/src", L"/nope", L"Cannot enter the remote directory '/nope'."},
        {"missing remote root, downloading", false, L"/src", L"/nope", L"Cannot enter the remote directory '/nope'."},
        {"remote letter case counts", true, L"/src", L"/DST", L"Cannot enter the remote directory '/DST'."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Twinnel t;
        t.host.local.AddFile(L"/src/a", 1, kDate);
        t.host.local.AddFile(L"/other/o", 1, kDate);
        t.host.local.AddFile(L"/other/src/unrelated", 1, kDate);
        t.host.local.AddDir(L"/locked");
        // /locked exists but refuses entry, unlike /srx, which does not exist at all.
        t.host.local.unenterable.insert(L"/locked");
        t.host.remote.AddFile(L"/dst/r", 1, kDate);
        t.host.remote.AddFile(L"/login/l", 1, kDate);
        t.host.local.cwd = L"/other";  // where the host happens to be
        t.host.remote.cwd = L"/login";
        t.view.localToRemote = c.localToRemote;
        t.view.texts[TextField::LocalDir] = c.localDir;
        t.view.texts[TextField::RemoteDir] = c.remoteDir;

        t.form.cmdTwinnel_Click();

        // One message is shown, and the same text is the log's only line before the detach.
        EXPECT_EQ(t.view.messages, Lines{c.message});
        EXPECT_EQ(t.view.log, (Lines{c.message, L"Quorvel resources freed"}));
        // None of the walk's calls may follow a refused root, whichever side fails and whichever
        // direction runs.
        for (const char* never : {"ClearQueue", "GetDirItemCount", "MakeDir", "AddToQueue", "TransferQueue"}) {
            EXPECT_EQ(t.host.CountOf(never), 0) << never;
        }
        EXPECT_TRUE(t.host.exited);
        EXPECT_EQ(t.form.FtpApi, nullptr);
        EXPECT_EQ(t.view.beeps, 0);
        // The button ends enabled even though the run stopped early.
        EXPECT_EQ(t.view.buttonStates.back(), true);
    }
}

// A side that is already in its root stays there and the run goes on; the comparison is the side's own.
TEST(MirrorRunTest, GoesOnWhenTheHostIsAlreadyInTheRoot) {
    // The local root is matched without regard to letter case or a trailing separator. A trailing
    // slash on the remote root is resolved by the host. An empty remote root means staying in the
    // login directory.
    const struct {
        const char* what;
        const wchar_t* localDir;
        const wchar_t* remoteDir;
        const wchar_t* remoteStart;
        const wchar_t* destination;  // where the file went
    } cases[] = {
        {"local root in other letter case, trailing separator", L"/SRC/", L"/dst", L"/login", L"/dst"},
        {"remote root with a trailing slash", L"/src", L"/dst/", L"/dst", L"/dst"},
        {"empty remote root: the login directory", L"/src", L"", L"/login", L"/login"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Twinnel t;
        t.host.local.AddFile(L"/src/a", 1, kDate);
        t.host.remote.AddDir(L"/login");
        // The local host already stands in /src, so only the side's own comparison lets "/SRC/"
        // count as already there.
        t.host.local.cwd = L"/src";
        t.host.remote.cwd = c.remoteStart;
        t.host.remote.resolvesTo[L"/dst/"] = L"/dst";  // a trailing slash is not a directory of the fake
        t.view.texts[TextField::LocalDir] = c.localDir;
        t.view.texts[TextField::RemoteDir] = c.remoteDir;

        t.form.cmdTwinnel_Click();

        EXPECT_TRUE(t.view.messages.empty());
        ASSERT_EQ(t.host.transferred.size(), 1u);
        // The file goes to the remote directory the host ended up in, so an empty remote root
        // sends it to /login.
        EXPECT_EQ(t.host.transferred[0].at(0).destDir, c.destination);
    }
}

// With no files anywhere, nothing is queued and TransferQueue is not called, yet the run still
// counts as a success: only the detach line is logged and one beep is given.
TEST(MirrorRunTest, QueuesNothingWithoutTransferLines) {
    Twinnel t;
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.log, Lines{L"Quorvel resources freed"});
    EXPECT_EQ(t.host.CountOf("TransferQueue"), 0);
    EXPECT_EQ(t.view.beeps, 1);
}

// Each case lists the queue as source|destination|name. Recursion happens only for kChecked, so
// grayed and unchecked both leave out b in /src/s. Downloading swaps the roots and takes r from
// the remote side.
TEST(MirrorRunTest, TakesDirectionAndRecursionFromTheWindow) {
    const struct {
        bool localToRemote;
        int recursive;
        Lines queue;
    } cases[] = {
        {true, kChecked, {L"/src|/dst|a", L"/src/s|/dst/s|b"}},
        {true, kGrayed, {L"/src|/dst|a"}},
        {true, kUnchecked, {L"/src|/dst|a"}},
        {false, kChecked, {L"/dst|/src|r"}},
    };
    for (const auto& c : cases) {
        Twinnel t;
        t.host.local.AddFile(L"/src/a", 1, kDate);
        t.host.local.AddFile(L"/src/s/b", 1, kDate);
        t.host.remote.AddFile(L"/dst/r", 1, kDate);
        t.view.localToRemote = c.localToRemote;
        t.view.checks[CheckField::Recursive] = c.recursive;

        t.form.cmdTwinnel_Click();

        ASSERT_EQ(t.host.transferred.size(), 1u);
        Lines queue;
        // transferred[0] is the batch handed to the single TransferQueue call.
        for (const auto& item : t.host.transferred[0]) {
            queue.push_back(item.sourceDir + L"|" + item.destDir + L"|" + item.name);
        }
        EXPECT_EQ(queue, c.queue);
    }
}

// Every refused field shows the same message after the attach and before any connect, so the host
// sees only register, show, unregister and exit. Blank texts count as empty, and the port must be
// a whole number from 1 to 65535.
TEST(MirrorRunTest, RefusesIncompleteFieldsAfterAttachingAndDetaches) {
    const struct {
        TextField field;
        const wchar_t* text;
    } cases[] = {
        {TextField::HostName, L""},  {TextField::HostName, L"   "}, {TextField::Port, L"0"},
        {TextField::Port, L""},      {TextField::Port, L"  "},      {TextField::Port, L"abc"},
        {TextField::Port, L"65536"}, {TextField::Port, L"-21"},     {TextField::Port, L"2.5"},
        {TextField::UserName, L" "}, {TextField::Password, L""},    {TextField::Password, L"  "},
    };
    for (const auto& c : cases) {
        // The text is traced because the same field appears in several cases.
        SCOPED_TRACE(::testing::Message() << "'" << c.text << "'");
        Twinnel t;
        t.view.texts[c.field] = c.text;

        t.form.cmdTwinnel_Click();

        EXPECT_EQ(t.view.messages, Lines{kFieldsMessage});
        EXPECT_EQ(t.view.log, (Lines{L"Quorvel initialized", L"Quorvel resources freed"}));
        EXPECT_EQ(t.host.CallNames(),
                  (Names{"RegisterEventListener", "ShowWindow", "UnregisterEventListener", "ExitApp"}));
        EXPECT_EQ(t.view.beeps, 0);
    }
}

// 32767 and 32768 sit either side of the 16-bit signed limit, and 65535 is the top of the range.
// Each passes the check and reaches ConnectEx unchanged as a 32-bit argument.
TEST(MirrorRunTest, AcceptsEveryPortUpTo65535) {
    for (const wchar_t* port : {L"1", L"32767", L"32768", L"65535"}) {
        Twinnel t;
        t.view.texts[TextField::Port] = port;
        t.form.cmdTwinnel_Click();
        EXPECT_TRUE(t.view.messages.empty());
        EXPECT_EQ(t.host.CallsTo("ConnectEx").at(0).args.at(1), L"&i32:" + std::wstring(port));
    }
}

// A ConnectEx result of 530 shows one message, enters no root and still detaches. The log holds
// only the detach line because it was emptied after the field check.
TEST(MirrorRunTest, ReportsAFailedConnectAndDetaches) {
    Twinnel t;
    t.host.connectResult = 530;
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.messages, Lines{L"Connect to remote server failed."});
    EXPECT_EQ(t.view.log, Lines{L"Quorvel resources freed"});
    EXPECT_TRUE(t.host.exited);
    EXPECT_EQ(t.host.CountOf("ChDir"), 0);
    EXPECT_EQ(t.view.beeps, 0);
}

// When the host object cannot be created, two messages show, the attach failure and then the run
// failure. Nothing is logged, no host call is made and no detach is attempted, yet the button ends
// enabled.
TEST(MirrorRunTest, ReportsAFailedAttachWithoutDetaching) {
    Twinnel t;
    t.host.createFailure = L"Cannot create ActiveX component.";
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.messages,
              (Lines{L"Quorvel Initialize failed: Cannot create ActiveX component.", L"Mirroring failed."}));
    EXPECT_TRUE(t.view.log.empty());
    EXPECT_TRUE(t.host.calls.empty());
    EXPECT_EQ(t.view.buttonStates.back(), true);
}

// The object exists and the listener is registered, but ShowWindow raises, so FtpApi stays set. A
// later Exit still unregisters id 7, exits the host, logs the detach and closes the window.
TEST(MirrorRunTest, KeepsTheObjectOfAnAttachThatFailedHalfwayForExitToRelease) {
    Twinnel t;
    t.host.FailCall("ShowWindow", L"Automation error");
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.messages, (Lines{L"Quorvel Initialize failed: Automation error", L"Mirroring failed."}));
    EXPECT_NE(t.form.FtpApi, nullptr);
    EXPECT_FALSE(t.host.exited);

    t.form.cmdExit_Click();
    EXPECT_TRUE(t.host.exited);
    EXPECT_EQ(t.host.CallsTo("UnregisterEventListener").at(0).args, Lines{L"i32:7"});
    EXPECT_EQ(t.view.log.back(), L"Quorvel resources freed");
    EXPECT_TRUE(t.view.closed);
}

// For each host method in turn, a raised error shows "Mirroring failed: " with its description.
// The detach still runs, FtpApi is cleared and the button is re-enabled. The same fixture then
// runs again without failures.
TEST(MirrorRunTest, TrapsAnErrorAnywhereInTheRunAndStaysUsable) {
    const struct {
        const char* method;
        const wchar_t* description;
    } cases[] = {
        {"ConnectEx", L"Connection refused"},   {"ChDir", L"Path not found"},
        {"ClearQueue", L"Queue busy"},          {"GetDirItemCount", L"Index out of range"},
        {"GetDirItem", L"Type mismatch"},       {"GetDateComponents", L"Bad date"},
        {"AddToQueue", L"Queue full"},          {"GetQueueItemCount", L"Overflow"},
        {"TransferQueue", L"Transfer aborted"},
    };
    for (const auto& c : cases) {
        Twinnel t;
        t.host.local.AddFile(L"/src/a", 1, kDate);
        t.host.remote.AddFile(L"/dst/a", 1, L"2020-01-01 00:00:00");  // older: both dates are parsed
        t.host.FailCall(c.method, c.description);

        t.form.cmdTwinnel_Click();

        EXPECT_EQ(t.view.messages, Lines{L"Mirroring failed: " + std::wstring(c.description)}) << c.method;
        EXPECT_EQ(t.view.log.back(), L"Quorvel resources freed") << c.method;
        EXPECT_TRUE(t.host.exited) << c.method;
        EXPECT_EQ(t.form.FtpApi, nullptr);
        EXPECT_EQ(t.view.buttonStates.back(), true);

        // Failures are cleared so the second run meets a working host, and messages are cleared so
        // only that run's messages are checked.
        t.host.failures.clear();
        t.view.messages.clear();
        t.form.cmdTwinnel_Click();  // the next run goes through
        EXPECT_TRUE(t.view.messages.empty()) << c.method;
        // Only one batch is recorded, so the failed run sent none and this batch is the second
        // run's.
        EXPECT_EQ(t.host.transferred.size(), 1u) << c.method;
    }
}

// A host that stops answering mid-run makes the next host call raise an RPC-unavailable error,
// which is trapped like any other. The later run creates a second host object instead of reusing
// the old one.
TEST(MirrorRunTest, TrapsAHostThatGoesAwayAndDateErrors) {
    Twinnel t;
    t.host.local.AddFile(L"/src/a", 1, kDate);
    t.view.onLog = [&](const std::wstring& line) {
        // The flip happens inside the log call after a is queued, so whichever host call comes
        // next meets a host that is gone.
        if (line == L"Transferring file a") {
            t.host.alive = false;
        }
    };
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.messages, Lines{L"Mirroring failed: The RPC server is unavailable."});
    EXPECT_EQ(t.view.log.back(), L"Quorvel resources freed");
    EXPECT_EQ(t.form.FtpApi, nullptr);
    EXPECT_EQ(t.view.buttonStates.back(), true);

    // Once a host is there again, the next run attaches to it and goes through.
    t.view.onLog = nullptr;
    t.view.messages.clear();
    t.host.alive = true;
    t.form.cmdTwinnel_Click();
    EXPECT_TRUE(t.view.messages.empty());
    // created counts host objects, one per attach.
    EXPECT_EQ(t.host.created, 2);
    ASSERT_EQ(t.host.transferred.size(), 1u);
    EXPECT_EQ(t.host.transferred[0].at(0).name, L"a");

    // Separate fixture: a source year of 40000 does not fit the host's date parts and surfaces as
    // "Overflow" through the same trap.
    Twinnel dates;
    dates.host.local.AddFile(L"/src/a", 1, L"40000-01-01 00:00:00");
    dates.host.remote.AddFile(L"/dst/a", 1, kDate);
    dates.form.cmdTwinnel_Click();
    EXPECT_EQ(dates.view.messages, Lines{L"Mirroring failed: Overflow"});
}

// Both the Exit button and the close box are pressed mid-run, from inside the log hook when a is
// announced.
TEST(MirrorRunTest, ExitOrCloseDuringARunCancelsItAtTheNextHostCall) {
    for (const bool exitButton : {false, true}) {
        SCOPED_TRACE(exitButton ? "Exit" : "close box");
        Twinnel t;
        // The INI name is set here because this window never went through Form_Load, and the save
        // on close needs it.
        t.form.Settings.SetINIFileName(L"C:\\Twinnel\\Mirror.Ini");
        t.host.local.AddFile(L"/src/a", 1, kDate);
        t.host.local.AddFile(L"/src/b", 1, kDate);
        // Starts true so the assertion fails if the hook never ran.
        bool closedDuringRun = true;
        std::size_t callsAtClose = 0;
        t.view.onLog = [&](const std::wstring& line) {
            if (line == L"Transferring file a") {
                // Had this second click started anything, created would exceed 1.
                t.form.cmdTwinnel_Click();  // ignored: a run is in progress
                exitButton ? t.form.cmdExit_Click() : t.form.RequestClose();
                closedDuringRun = t.view.closed;
                callsAtClose = t.host.calls.size();
            }
        };

        t.form.cmdTwinnel_Click();

        EXPECT_EQ(t.host.created, 1);
        // During the run the close is only recorded; the window closes after the run's calls have
        // unwound.
        EXPECT_FALSE(closedDuringRun);  // the run's calls were still on the stack
        EXPECT_TRUE(t.view.closed);
        EXPECT_TRUE(t.form.IsUnloaded());
        // Nothing more was asked of the host but the detach: b was not queued, nothing was transferred.
        const Names calls = t.host.CallNames();
        // After the close, only the detach pair is recorded, so the run stopped at its next host
        // call and b was never queued.
        EXPECT_EQ(Names(calls.begin() + static_cast<std::ptrdiff_t>(callsAtClose), calls.end()),
                  (Names{"UnregisterEventListener", "ExitApp"}));
        // t.Queue() lists the host's queue as source|destination|name: a stays queued but unsent.
        EXPECT_EQ(t.Queue(), Lines{L"/src|/dst|a"});
        EXPECT_TRUE(t.host.transferred.empty());
        EXPECT_TRUE(t.view.messages.empty());
        // The nine keys are written once, after the run has ended.
        EXPECT_EQ(t.profile.writes.size(), 9u);  // the fields were saved once the run had ended
        // Exit logs its own detach line even after the run has detached, giving two such lines;
        // the close box adds none.
        const Lines tail(t.view.log.end() - (exitButton ? 3 : 2), t.view.log.end());
        EXPECT_EQ(tail, exitButton
                            ? (Lines{L"Mirroring cancelled", L"Quorvel resources freed", L"Quorvel resources freed"})
                            : (Lines{L"Mirroring cancelled", L"Quorvel resources freed"}));
    }
}

// The window handles the user's input before every host call of a run, so a close is seen within one call.
TEST(MirrorRunTest, LetsTheWindowHandleInputBeforeEveryHostCallOfARun) {
    Twinnel t;
    t.host.local.AddFile(L"/src/a", 1, kDate);
    std::vector<int> checksAtCall;
    // Each host call records how many times the window has handled input so far.
    t.host.onCall = [&](const std::string&) { checksAtCall.push_back(t.view.inputChecks); };
    t.form.cmdTwinnel_Click();
    // The attach's two calls come before the run's own, the detach's two after them.
    ASSERT_GT(checksAtCall.size(), 4u);
    for (std::size_t i = 0; i < checksAtCall.size(); ++i) {
        const std::size_t last = checksAtCall.size() - 2;
        // last is the index of the detach's first call. With 22 calls, last is 20. Calls 0 and 1
        // see 0 checks, call i from 2 to 19 sees i - 1 (1 to 18), and calls 20 and 21 see 18, the
        // count left by the run's last call.
        const int expected = static_cast<int>(i < 2 ? 0 : i < last ? i - 1 : last - 2);
        EXPECT_EQ(checksAtCall[i], expected) << t.host.calls[i].method;
    }
}

// The host runs its whole queue and then raises one error for the transfers that failed: the run is a
// failure, shown and logged as such, never "...done".
TEST(MirrorRunTest, ReportsTransfersTheHostCouldNotMakeAsAFailedRun) {
    Twinnel t;
    t.host.local.AddFile(L"/src/a", 1, kDate);
    t.host.local.AddFile(L"/src/b", 1, kDate);
    // The host's description, counts and first failure included, reaches the message unchanged.
    const std::wstring description = L"1 of 2 transfers failed; first: /src/b: Disk full";
    t.host.FailCall("TransferQueue", description);

    t.form.cmdTwinnel_Click();

    EXPECT_EQ(t.view.messages, Lines{L"Mirroring failed: " + description});
    // Both files are announced and the transfer is started, then the failure line stands where
    // "...done" would be, before the detach.
    EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Transferring file b", L"Actual file transfer...",
                                 L"Mirroring failed: " + description, L"Quorvel resources freed"}));
    EXPECT_TRUE(t.host.exited);
    EXPECT_EQ(t.view.beeps, 0);
}

// An empty description from the host becomes "Unknown error" in the message.
TEST(MirrorRunTest, NamesAFailureTheHostGaveNoDescriptionFor) {
    Twinnel t;
    t.host.local.AddFile(L"/src/a", 1, kDate);
    t.host.FailCall("TransferQueue", L"");
    t.form.cmdTwinnel_Click();
    EXPECT_EQ(t.view.messages, Lines{L"Mirroring failed: Unknown error"});
}

// With nothing attached, Exit makes no host call, yet it logs the detach line, closes the window
// and saves the nine keys.
TEST(MirrorRunTest, ExitWithNothingAttachedOnlyLogsAndCloses) {
    Twinnel t;
    t.form.Settings.SetINIFileName(L"C:\\Twinnel\\Mirror.Ini");
    t.form.cmdExit_Click();
    EXPECT_TRUE(t.host.calls.empty());
    EXPECT_EQ(t.view.log, Lines{L"Quorvel resources freed"});
    EXPECT_TRUE(t.view.closed);
    EXPECT_EQ(t.profile.writes.size(), 9u);

    t.form.cmdTwinnel_Click();  // a window that is gone starts nothing
    EXPECT_TRUE(t.host.calls.empty());
}

// The close box saves the same nine keys but, unlike Exit, logs nothing when no host is attached.
TEST(MirrorRunTest, CloseBoxSavesWithoutDetaching) {
    Twinnel t;
    t.form.Settings.SetINIFileName(L"C:\\Twinnel\\Mirror.Ini");
    t.form.RequestClose();
    EXPECT_TRUE(t.view.log.empty());
    EXPECT_TRUE(t.view.closed);
    EXPECT_EQ(t.profile.writes.size(), 9u);
}

}  // namespace
}  // namespace twinnel::testing
