// The directory walk: log order, entering and creating directories, keeping both sides in step when a
// directory cannot be made or entered, and the entries it must never touch.
#include <gtest/gtest.h>

#include <algorithm>

#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using fakes::FakeEntry;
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
