// Deciding every file of a level from one reading of the destination listing gives exactly the results of
// the straightforward algorithm, which reads the destination listing again for every file, with far fewer
// host calls. The reference below is that straightforward algorithm, written out directly.
#include <gtest/gtest.h>

#include <map>

#include "MirrorRules.h"
#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using Lines = std::vector<std::wstring>;

class ReferenceMirror {
public:
    ReferenceMirror(common::HostApi& host, int ignoreDates) : host_(host), ignoreDates_(ignoreDates) {}

    Lines log;
    Lines messages;

    void Walk(std::int32_t src, const std::wstring& chDirTo, bool recursive) {
        std::int32_t dest = src == 0 ? 1 : 0;
        std::wstring name = chDirTo;
        if (!chDirTo.empty() && recursive) {
            log.push_back(L"Source: CD to " + chDirTo);
            host_.ChDirRef(src, name);
            const auto previous = host_.GetCurrentDir(dest);
            host_.ChDirRef(dest, name);
            if (host_.GetCurrentDir(dest) == previous) {
                log.push_back(L"Dest: Directory " + chDirTo + L" does not exits");
                host_.MakeDir(dest, name);
                host_.ChDirRef(dest, name);
                if (host_.GetCurrentDir(dest) == previous) {
                    log.push_back(L"Dest: Directory creation failed");
                    messages.push_back(L"Failed to create directory '" + chDirTo + L"' on '" + previous + L"'");
                    return;
                }
                log.push_back(L"Dest: New directory created OK");
            }
        }
        std::vector<FileClass> entries;
        std::map<std::wstring, std::wstring> windowsNames;
        const auto count = host_.GetDirItemCount(src);
        for (std::int32_t i = 0; i < count; ++i) {
            FileClass f;
            f.ItemType = common::ToInt32(host_.GetDirItemNumber(src, i, common::DirItemType));
            if (f.ItemType != 0 && f.ItemType != 1) {
                continue;
            }
            f.Filename = host_.GetDirItemText(src, i, common::DirItemName);
            f.FileSize = host_.GetDirItemNumber(src, i, common::DirItemSize);
            const auto date = host_.GetDirItemText(src, i, common::DirItemDate);
            if (!date.empty()) {
                f.FileDate = Date(date);
            }
            if (f.Filename == L"..") {
                continue;
            }
            // Names that would land on one local file: the first listed is mirrored, the others skipped.
            if (src == common::SideRemote && !windowsNames.emplace(WindowsNameKey(f.Filename), f.Filename).second) {
                log.push_back(L"Skipping entry '" + f.Filename + L"': its name differs only in letter case from '" +
                              windowsNames[WindowsNameKey(f.Filename)] + L"'");
                continue;
            }
            entries.push_back(f);
        }
        for (const auto& f : entries) {
            if (f.ItemType == 0) {
                Decide(src, f);
            } else if (recursive) {
                Walk(src, f.Filename, true);
                host_.ChDirUp(src);
                host_.ChDirUp(dest);
                log.push_back(L"CD ..");
            }
        }
    }

private:
    void Decide(std::int32_t src, const FileClass& f) {
        std::int32_t dest = src == 0 ? 1 : 0;
        const auto count = host_.GetDirItemCount(dest);
        for (std::int32_t i = 0; i < count; ++i) {
            if (common::ToInt32(host_.GetDirItemNumber(dest, i, common::DirItemType)) != 0 ||
                UpperName(host_.GetDirItemText(dest, i, common::DirItemName)) != UpperName(f.Filename)) {
                continue;
            }
            if (host_.GetDirItemNumber(dest, i, common::DirItemSize) != f.FileSize) {
                log.push_back(L"Transferring " + f.Filename + L" because size is different");
            } else if (ignoreDates_ != 0) {
                return;
            } else {
                const auto date = host_.GetDirItemText(dest, i, common::DirItemDate);
                if (date.empty()) {
                    log.push_back(L"Cannot read destination file date, transferring file.");
                } else if (Date(date) < f.FileDate) {
                    log.push_back(L"Transferring " + f.Filename + L" because date is older");
                } else {
                    return;
                }
            }
            break;
        }
        host_.AddToQueue(src, f.Filename, 0, 0);
        log.push_back(L"Transferring file " + f.Filename);
    }

    double Date(std::wstring text) {
        std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        host_.GetDateComponents(text, y, mo, d, h, mi, s);
        return DateFromParts(common::ToInt16(y), common::ToInt16(mo), common::ToInt16(d), common::ToInt16(h),
                             common::ToInt16(mi), common::ToInt16(s));
    }

    common::HostApi& host_;
    int ignoreDates_;
};

// Two trees that differ in every way the decision looks at, at three levels, with directories that exist on
// one side only. (A directory that cannot be created is left out: there the straightforward algorithm loses
// step between the two sides, which is mended on purpose.)
void BuildMixedTrees(fakes::FakeHost& host) {
    auto& l = host.local;
    auto& r = host.remote;
    const std::wstring d1 = L"2024-01-01 10:00:00", d2 = L"2024-02-01 10:00:00", d3 = L"2024-03-01 10:00:00";
    for (const std::wstring dir : {L"/src", L"/dst"}) {
        auto& mine = dir == L"/src" ? l : r;
        auto& other = dir == L"/src" ? r : l;
        const std::wstring otherRoot = dir == L"/src" ? L"/dst" : L"/src";
        for (const std::wstring sub : {L"", L"/both", L"/both/deep"}) {
            const auto at = dir + sub;
            const auto there = otherRoot + sub;
            mine.AddFile(at + L"/same.txt", 100, d2);
            other.AddFile(there + L"/same.txt", 100, d2);
            mine.AddFile(at + L"/older" + (dir == L"/src" ? L"-on-dst" : L"-on-src"), 50, d3);
            other.AddFile(there + L"/older" + (dir == L"/src" ? L"-on-dst" : L"-on-src"), 50, d1);
            mine.AddFile(at + L"/size-" + dir.substr(1), 10, d2);
            other.AddFile(there + L"/size-" + dir.substr(1), 11, d2);
            mine.AddFile(at + L"/only-in-" + dir.substr(1), 7, d1);
            mine.AddFile(at + L"/NoDate-" + dir.substr(1), 8, d1);
            other.AddFile(there + L"/nodate-" + dir.substr(1), 8, L"");
            mine.AddFile(at + L"/Case.TXT", 9, d3);
            other.AddFile(there + L"/case.txt", 9, d1);
            other.AddFile(there + L"/CASE.txt", 9, d3);
        }
        mine.AddFile(dir + L"/only-" + dir.substr(1) + L"/inner/x.bin", std::int64_t{3} << 31, d2);
        mine.AddFile(dir + L"/only-" + dir.substr(1) + L"/y.bin", 1, L"");
        mine.AddFile(dir + L"/zz-last", 3, d3);
    }
}

struct Outcome {
    Lines log;
    Lines queue;
    Lines messages;
    int listingCalls = 0;
    int allCalls = 0;
};

Outcome RunReference(std::int32_t src, int ignoreDates) {
    Twinnel t;
    BuildMixedTrees(t.host);
    t.Attach();
    ReferenceMirror reference(*t.form.FtpApi, ignoreDates);
    t.host.calls.clear();
    t.host.callCounts.clear();
    reference.Walk(src, L"", true);
    return {reference.log, t.Queue(), reference.messages,
            t.host.CountOf("GetDirItem") + t.host.CountOf("GetDirItemCount"), static_cast<int>(t.host.calls.size())};
}

Outcome RunTwinnel(std::int32_t src, int ignoreDates) {
    Twinnel t;
    BuildMixedTrees(t.host);
    t.view.checks[CheckField::IgnoreDates] = ignoreDates;
    t.Attach();
    t.form.CopyAllFilesInDir(src, L"", true);
    return {t.view.log, t.Queue(), t.view.messages, t.host.CountOf("GetDirItem") + t.host.CountOf("GetDirItemCount"),
            static_cast<int>(t.host.calls.size())};
}

TEST(DestinationListing, GivesTheResultsOfThePerFileScanWithFewerCalls) {
    for (const std::int32_t src : {common::SideLocal, common::SideRemote}) {
        for (const int ignoreDates : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "source side " << src << ", ignore dates " << ignoreDates);
            const Outcome expected = RunReference(src, ignoreDates);
            const Outcome actual = RunTwinnel(src, ignoreDates);

            EXPECT_EQ(actual.log, expected.log);
            EXPECT_EQ(actual.queue, expected.queue);
            EXPECT_EQ(actual.messages, expected.messages);
            EXPECT_GT(expected.queue.size(), 10u);  // the trees exercise the decision, not just the walk
            EXPECT_LT(actual.listingCalls * 3, expected.listingCalls * 2);
            EXPECT_LT(actual.allCalls * 3, expected.allCalls * 2);
            std::printf("source %d, ignore dates %d: listing calls %d -> %d, all calls %d -> %d\n", src, ignoreDates,
                        expected.listingCalls, actual.listingCalls, expected.allCalls, actual.allCalls);
        }
    }
}

// A re-mirror that finds nothing to do: the per-file scan costs f * (3 + 2d) listing calls for a level,
// one reading of the level about 4 per file.
TEST(DestinationListing, MakesANoOpLevelLinearInItsFiles) {
    Twinnel reference;
    Twinnel twinnel;
    for (Twinnel* t : {&reference, &twinnel}) {
        for (int i = 0; i < 40; ++i) {
            const std::wstring name = L"/f" + std::to_wstring(i);
            t->host.local.AddFile(L"/src" + name, i, L"2024-01-01 00:00:00");
            t->host.remote.AddFile(L"/dst" + name, i, L"2024-01-01 00:00:00");
        }
        t->Attach();
    }
    ReferenceMirror(*reference.form.FtpApi, 0).Walk(common::SideLocal, L"", true);
    twinnel.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_TRUE(reference.host.queue.empty());
    EXPECT_TRUE(twinnel.host.queue.empty());
    const int before = reference.host.CountOf("GetDirItem") + reference.host.CountOf("GetDirItemCount");
    const int after = twinnel.host.CountOf("GetDirItem") + twinnel.host.CountOf("GetDirItemCount");
    // Both listings start with "..". Source level: count, 4 calls for "..", 4 per file. The scan for file i:
    // count, the type of "..", type and name of the i files before it, 4 calls at its match.
    int scans = 0;
    for (int i = 0; i < 40; ++i) {
        scans += 1 + 1 + 2 * i + 4;
    }
    EXPECT_EQ(before, (1 + 4 + 40 * 4) + scans);
    // Source level: count, type and name of "..", 4 per file; one destination reading of the same shape.
    EXPECT_EQ(after, (1 + 2 + 40 * 4) + (1 + 1 + 40 * 4));
    EXPECT_EQ(twinnel.host.CountOf("GetDateComponents"), 1);  // one distinct date text
}

// A file missing on the destination is queued whatever its size and date: three calls (type, name,
// AddToQueue) instead of five, and no date is parsed.
TEST(DestinationListing, AsksOnlyTypeAndNameOfAFileMissingOnTheDestination) {
    constexpr int kFiles = 40;
    Twinnel t;
    for (int i = 0; i < kFiles; ++i) {
        t.host.local.AddFile(L"/src/f" + std::to_wstring(i), i, L"2024-01-01 00:00:" + std::to_wstring(i % 60));
    }
    t.Attach();

    t.form.CopyAllFilesInDir(common::SideLocal, L"", true);

    EXPECT_EQ(t.host.queue.size(), static_cast<std::size_t>(kFiles));
    // Source level: count, type and name of "..", type and name of each file. Destination: count and the type
    // of its "..".
    const int level = (1 + 2) + (1 + 1);
    EXPECT_EQ(static_cast<int>(t.host.calls.size()), level + kFiles * 3);
    EXPECT_EQ(t.host.CountOf("GetDateComponents"), 0);
    std::printf(
        "%d files missing on the destination: %zu host calls, %.2f per file (5 each, plus a date parse, "
        "when size and date were read for every file)\n",
        kFiles, t.host.calls.size(), static_cast<double>(t.host.calls.size() - level) / kFiles);
}

}  // namespace
}  // namespace twinnel::testing
