// The directory walk: log order, entering and creating directories, keeping both sides in step when a
// directory cannot be made or entered, and the entries it must never touch.
#include <gtest/gtest.h>

#include <algorithm>

#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using fakes::FakeEntry;
using fakes::FakeTree;
using Lines = std::vector<std::wstring>;

constexpr wchar_t kDate[] = L"2024-05-06 07:08:09";

// Root a, s, b with a file c in s (and a file t/d below it), so every step of one level shows in the log.
void AddASB(fakes::FakeTree& tree, const std::wstring& root) {
    tree.AddFile(root + L"/a", 1, kDate);
    tree.AddFile(root + L"/s/c", 1, kDate);
    tree.AddFile(root + L"/s/t/d", 1, kDate);
    tree.AddFile(root + L"/b", 1, kDate);
}

TEST(CopyAllFilesInDirTest, LogsEachSubtreeBetweenTheFilesAroundIt) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.host.remote.AddDir(L"/dst/s/t");
    t.Attach();

    EXPECT_FALSE(t.form.CopyAllFilesInDir(common::SideLocal, L"", true));

    EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Source: CD to s", L"Transferring file c", L"Source: CD to t",
                                 L"Transferring file d", L"CD ..", L"CD ..", L"Transferring file b"}));
    EXPECT_EQ(t.Queue(), (Lines{L"/src|/dst|a", L"/src/s|/dst/s|c", L"/src/s/t|/dst/s/t|d", L"/src|/dst|b"}));
    EXPECT_EQ(t.host.local.cwd, L"/src");
    EXPECT_EQ(t.host.remote.cwd, L"/dst");
    EXPECT_EQ(t.host.CountOf("MakeDir"), 0);
}

TEST(CopyAllFilesInDirTest, CreatesMissingDestinationDirectories) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Source: CD to s", L"Dest: Directory s does not exits",
                                 L"Dest: New directory created OK", L"Transferring file c", L"Source: CD to t",
                                 L"Dest: Directory t does not exits", L"Dest: New directory created OK",
                                 L"Transferring file d", L"CD ..", L"CD ..", L"Transferring file b"}));
    EXPECT_TRUE(t.host.remote.HasDir(L"/dst/s/t"));
    EXPECT_EQ(t.host.CallsTo("MakeDir").at(0).args, (Lines{L"&i32:1", L"&str:s"}));
    EXPECT_EQ(t.Queue(), (Lines{L"/src|/dst|a", L"/src/s|/dst/s|c", L"/src/s/t|/dst/s/t|d", L"/src|/dst|b"}));
    EXPECT_TRUE(t.view.messages.empty());
}

TEST(CopyAllFilesInDirTest, SkipsADirectoryThatCannotBeCreatedAndStaysInStep) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.host.remote.AddFile(L"/dst/b", 1, kDate);  // decided in /dst: equal, so not queued
    t.host.remote.makeDirFails.insert(L"/dst/s");
    t.Attach();
    std::wstring sidesDuringMessage;
    t.view.onMessage = [&](const std::wstring&) { sidesDuringMessage = t.host.local.cwd + L"|" + t.host.remote.cwd; };

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_EQ(t.view.messages, Lines{L"Failed to create directory 's' on '/dst'"});
    EXPECT_EQ(sidesDuringMessage, L"/src/s|/dst");
    EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Source: CD to s", L"Dest: Directory s does not exits",
                                 L"Dest: Directory creation failed", L"CD .."}));
    EXPECT_EQ(t.Queue(), Lines{L"/src|/dst|a"});
    EXPECT_EQ(t.host.local.cwd, L"/src");
    EXPECT_EQ(t.host.remote.cwd, L"/dst");
}

TEST(CopyAllFilesInDirTest, SkipsASourceDirectoryThatCannotBeEntered) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.host.local.unenterable.insert(L"/src/s");
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Source: CD to s",
                                 L"Source: Cannot enter directory s, skipped", L"Transferring file b"}));
    EXPECT_EQ(t.Queue(), (Lines{L"/src|/dst|a", L"/src|/dst|b"}));
    EXPECT_EQ(t.host.CountOf("MakeDir"), 0);
    EXPECT_FALSE(t.host.remote.HasDir(L"/dst/s"));
    EXPECT_EQ(t.host.remote.cwd, L"/dst");
}

TEST(CopyAllFilesInDirTest, NeverEntersCreatesOrQueuesUnsafeNames) {
    for (const std::int32_t src : {common::SideLocal, common::SideRemote}) {
        Twinnel t;
        auto& source = t.host.Side(src);
        const std::wstring root = src == common::SideLocal ? L"/src" : L"/dst";
        for (const FakeEntry& entry : std::vector<FakeEntry>{{L"..\\up", 1, 0, L""},
                                                             {L"a/b", 0, 1, kDate},
                                                             {L"c:evil", 0, 1, kDate},
                                                             {L".", 1, 0, L""},
                                                             {L"", 0, 1, L""},
                                                             {L"..", 0, 1, L""},
                                                             {L"ok", 0, 1, kDate}}) {
            source.AddEntry(root, entry);
        }
        t.Attach();

        t.form.CopyAllFilesInDir(src, L"", true);

        EXPECT_EQ(t.view.log,
                  (Lines{L"Skipping entry with unsafe name '..\\up'", L"Skipping entry with unsafe name 'a/b'",
                         L"Skipping entry with unsafe name 'c:evil'", L"Skipping entry with unsafe name '.'",
                         L"Skipping entry with unsafe name ''", L"Transferring file ok"}));
        ASSERT_EQ(t.host.queue.size(), 1u);
        EXPECT_EQ(t.host.queue[0].name, L"ok");
        EXPECT_EQ(t.host.CountOf("MakeDir"), 0);
        EXPECT_EQ(t.host.CountOf("ChDir"), 0);
    }
}

// Names the host would refuse or resolve out of the directory: each is skipped with a line and the run goes
// on with the rest. Dots-and-spaces names resolve to the directory itself on Windows; its "CD .." would then
// climb above the root.
TEST(CopyAllFilesInDirTest, SkipsControlCharacterAndDotNamesAndGoesOn) {
    for (const std::int32_t src : {common::SideLocal, common::SideRemote}) {
        SCOPED_TRACE(src);
        Twinnel t;
        auto& source = t.host.Side(src);
        const std::wstring root = src == common::SideLocal ? L"/src" : L"/dst";
        const std::vector<std::wstring> files = {L"tab\there", L"cr\rhere", std::wstring(L"one\x01"), L"del\x7f"};
        const std::vector<std::wstring> dirs = {L"...", L"....", L".. ", L" ..", L". ."};
        Lines expected;
        for (const auto& name : files) {
            source.AddEntry(root, FakeEntry{name, 0, 1, kDate});
            expected.push_back(L"Skipping entry with unsafe name '" + name + L"'");
        }
        for (const auto& name : dirs) {
            source.AddEntry(root, FakeEntry{name, 1, 0, kDate});
            source.resolvesTo[FakeTree::Join(root, name)] = root + L"/";  // what Windows makes of it
            expected.push_back(L"Skipping entry with unsafe name '" + name + L"'");
        }
        source.AddFile(root + L"/ok", 1, kDate);
        expected.push_back(L"Transferring file ok");
        t.Attach();

        t.form.CopyAllFilesInDir(src, L"", true);

        EXPECT_EQ(t.view.log, expected);
        ASSERT_EQ(t.host.queue.size(), 1u);
        EXPECT_EQ(t.host.queue[0].name, L"ok");
        EXPECT_EQ(t.host.CountOf("ChDir"), 0);
        EXPECT_EQ(t.host.CountOf("MakeDir"), 0);
    }
}

// A host that says it entered a directory but stands somewhere that is not below where the walk was (the
// directory itself spelled otherwise, its parent, another tree): the directory is skipped, both sides are put
// back, and the files after it are decided where they belong.
TEST(CopyAllFilesInDirTest, SkipsADirectoryTheHostDidNotReallyEnter) {
    const struct {
        const char* what;
        bool onSource;
        const wchar_t* resolvedTo;
        const wchar_t* line;
    } cases[] = {
        {"source: itself with a separator", true, L"/src/", L"Source: Directory s is not below /src, skipped"},
        {"source: the parent", true, L"/", L"Source: Directory s is not below /src, skipped"},
        {"source: elsewhere", true, L"/other", L"Source: Directory s is not below /src, skipped"},
        {"destination: itself with a separator", false, L"/dst/", L"Dest: Directory s is not below /dst, skipped"},
        {"destination: a sibling", false, L"/dstx", L"Dest: Directory s is not below /dst, skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Twinnel t;
        AddASB(t.host.local, L"/src");
        t.host.local.AddDir(L"/other");
        t.host.remote.AddDir(L"/dst/s");
        t.host.remote.AddDir(L"/dstx");
        (c.onSource ? t.host.local : t.host.remote).resolvesTo[c.onSource ? L"/src/s" : L"/dst/s"] = c.resolvedTo;
        t.Attach();

        t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

        EXPECT_EQ(t.view.log, (Lines{L"Transferring file a", L"Source: CD to s", c.line, L"Transferring file b"}));
        EXPECT_EQ(t.Queue(), (Lines{L"/src|/dst|a", L"/src|/dst|b"}));
        EXPECT_EQ(t.host.CountOf("MakeDir"), 0);
        EXPECT_EQ(t.host.local.cwd, L"/src");
        EXPECT_EQ(t.host.remote.cwd, L"/dst");
    }
}

// A side that cannot be put back where it stood would have every later file decided in the wrong place.
TEST(CopyAllFilesInDirTest, EndsTheRunWhenASideCannotBePutBack) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.host.local.resolvesTo[L"/src/s"] = L"/elsewhere";
    t.host.local.unenterable.insert(L"/src");
    t.Attach();
    try {
        t.form.CopyAllFilesInDir(common::SideLocal, L"", true);
        ADD_FAILURE() << "the walk went on out of step";
    } catch (const common::HostError& e) {
        EXPECT_EQ(e.Description(), L"Cannot return to the directory '/src'");
    }
    EXPECT_EQ(t.Queue(), Lines{L"/src|/dst|a"});
}

// A tree deeper than any a user keeps is a loop (a server-side link to "."): the walk stops at the limit.
TEST(CopyAllFilesInDirTest, StopsDescendingAtTheDepthLimit) {
    Twinnel t;
    std::wstring dir = L"/src";
    for (int level = 0; level <= frmMain::kMaxDepth + 5; ++level) {
        t.host.local.AddFile(dir + L"/f", 1, kDate);
        dir += L"/d";
    }
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    const std::wstring limitLine =
        L"Skipping directory 'd': more than " + std::to_wstring(frmMain::kMaxDepth) + L" levels deep";
    EXPECT_EQ(std::count(t.view.log.begin(), t.view.log.end(), limitLine), 1);
    EXPECT_EQ(t.host.queue.size(), static_cast<std::size_t>(frmMain::kMaxDepth + 1));  // levels 0 to the limit
    EXPECT_EQ(t.host.CountOf("MakeDir"), frmMain::kMaxDepth);
    EXPECT_EQ(t.host.local.cwd, L"/src");
    EXPECT_EQ(t.host.remote.cwd, L"/dst");
}

// Names that differ only in letter case (or in trailing dots and spaces) land on one file of a Windows disk:
// downloading, the first listed is mirrored and the others are skipped with a line; uploading, all go.
TEST(CopyAllFilesInDirTest, SkipsRemoteNamesThatCollideOnAWindowsDisk) {
    for (const std::int32_t src : {common::SideRemote, common::SideLocal}) {
        SCOPED_TRACE(src);
        Twinnel t;
        auto& source = t.host.Side(src);
        const std::wstring root = src == common::SideLocal ? L"/src" : L"/dst";
        source.AddFile(root + L"/B.txt", 1, kDate);
        source.AddFile(root + L"/b.TXT", 2, kDate);
        source.AddFile(root + L"/c", 3, kDate);
        source.AddFile(root + L"/b.txt.", 4, kDate);
        source.AddFile(root + L"/Docs/x", 5, kDate);
        source.AddFile(root + L"/docs", 6, kDate);
        t.Attach();

        t.form.CopyAllFilesInDir(src, L"", true);

        Lines names;
        for (const auto& item : t.host.queue) {
            names.push_back(item.name);
        }
        if (src == common::SideRemote) {
            EXPECT_EQ(t.view.log,
                      (Lines{L"Skipping entry 'b.TXT': its name differs only in letter case from 'B.txt'",
                             L"Skipping entry 'b.txt.': on a Windows disk it would be the same file as 'B.txt'",
                             L"Skipping entry 'docs': its name differs only in letter case from 'Docs'",
                             L"Transferring file B.txt", L"Transferring file c", L"Source: CD to Docs",
                             L"Dest: Directory Docs does not exits", L"Dest: New directory created OK",
                             L"Transferring file x", L"CD .."}));
            EXPECT_EQ(names, (Lines{L"B.txt", L"c", L"x"}));
        } else {
            EXPECT_EQ(names, (Lines{L"B.txt", L"b.TXT", L"c", L"b.txt.", L"x", L"docs"}));
        }
    }
}

// A ".." that leads anywhere but back (a hostile server's answer) must not have the rest of the level sent
// or fetched there: each side is put back where it stood.
TEST(CopyAllFilesInDirTest, PutsASideBackWhenItsStepUpLeadsElsewhere) {
    const struct {
        const char* what;
        bool onSource;
        bool destinationMissing;  // s cannot be made on the destination: only the source steps up
        Lines queue;
    } cases[] = {
        {"destination", false, false, {L"/src|/dst|a", L"/src/s|/dst/s|c", L"/src/s/t|/dst/s/t|d", L"/src|/dst|b"}},
        {"source", true, false, {L"/src|/dst|a", L"/src/s|/dst/s|c", L"/src/s/t|/dst/s/t|d", L"/src|/dst|b"}},
        {"source, after a failed creation", true, true, {L"/src|/dst|a", L"/src|/dst|b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Twinnel t;
        AddASB(t.host.local, L"/src");
        if (c.destinationMissing) {
            t.host.remote.makeDirFails.insert(L"/dst/s");
        } else {
            t.host.remote.AddDir(L"/dst/s/t");
        }
        (c.onSource ? t.host.local : t.host.remote).upLeadsTo[c.onSource ? L"/src/s" : L"/dst/s"] = L"/";
        t.Attach();

        t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

        EXPECT_EQ(t.Queue(), c.queue);
        EXPECT_EQ(t.host.local.cwd, L"/src");
        EXPECT_EQ(t.host.remote.cwd, L"/dst");
    }
}

TEST(CopyAllFilesInDirTest, PassesOverParentEntriesAndOtherKinds) {
    Twinnel t;
    t.host.local.AddEntry(L"/src", FakeEntry{L"link", 2, 5, kDate});
    t.host.local.AddEntry(L"/src", FakeEntry{L"dev", -1, 5, kDate});
    t.host.local.AddDir(L"/src/empty");
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    // The listing of /src and of /src/empty begins with "..": neither is walked nor decided.
    EXPECT_EQ(t.view.log, (Lines{L"Source: CD to empty", L"Dest: Directory empty does not exits",
                                 L"Dest: New directory created OK", L"CD .."}));
    EXPECT_TRUE(t.host.queue.empty());
    // Odd kinds (indexes 1 and 2 of /src) cost one call for their type; no size or date is read of anything.
    for (const auto& call : t.host.CallsTo("GetDirItem")) {
        const bool oddKind = call.args.at(1) == L"&i32:1" || call.args.at(1) == L"&i32:2";
        EXPECT_EQ(call.args.at(2), oddKind ? L"i16:0" : call.args.at(2));
        EXPECT_TRUE(call.args.at(2) == L"i16:0" || call.args.at(2) == L"i16:1");
    }
}

TEST(CopyAllFilesInDirTest, DecidesOnlyTheRootFilesWhenNotRecursive) {
    Twinnel t;
    AddASB(t.host.local, L"/src");
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", false);
    t.form.CopyAllFilesInDir(common::SideLocal, L"s", false);  // enters nothing either

    EXPECT_EQ(t.view.log,
              (Lines{L"Transferring file a", L"Transferring file b", L"Transferring file a", L"Transferring file b"}));
    EXPECT_EQ(t.host.CountOf("ChDir"), 0);
    EXPECT_EQ(t.host.CountOf("GetCurrentDir"), 0);
}

// Lists directories first, as many servers do: a directory made during the walk shifts the file entries.
TEST(CopyAllFilesInDirTest, RereadsALevelWhoseDestinationGotANewDirectory) {
    Twinnel t;
    t.host.local.AddFile(L"/src/a", 5, kDate);
    t.host.local.AddDir(L"/src/s");
    t.host.local.AddFile(L"/src/b", 7, kDate);
    t.host.remote.AddFile(L"/dst/a", 5, kDate);
    t.host.remote.AddFile(L"/dst/b", 7, kDate);
    t.Attach();
    t.view.onLog = [&](const std::wstring& line) {
        if (line == L"Dest: New directory created OK") {
            auto& list = t.host.remote.dirs[L"/dst"];
            std::stable_partition(list.begin(), list.end(), [](const FakeEntry& e) { return e.type == 1; });
        }
    };

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_TRUE(t.host.queue.empty());
}

}  // namespace
}  // namespace twinnel::testing
