// The transfer decision for one file against the destination listing, and DateStr2Date through the host.
#include <gtest/gtest.h>

#include "TwinnelFixture.h"

namespace twinnel::testing {
namespace {

using fakes::FakeEntry;
using Lines = std::vector<std::wstring>;

// kOlder and kNewer differ from kDate by one second either way, the smallest step the date text
// carries.
constexpr wchar_t kDate[] = L"2024-05-06 07:08:09";
constexpr wchar_t kOlder[] = L"2024-05-06 07:08:08";
constexpr wchar_t kNewer[] = L"2024-05-06 07:08:10";
// kFourGiB + 10 keeps only 10 in its low 32 bits, so a size comparison cut to 32 bits would find
// it equal to a 10-byte source.
constexpr std::int64_t kFourGiB = std::int64_t{1} << 32;

// One source file a.txt against a destination listing. Each entry gives a name, a type (1 for a
// directory), a size and a date, and the case adds the source's size and date, the IgnoreDates
// state and the expected log.
struct DecisionCase {
    const char* what;
    std::vector<FakeEntry> destination;
    std::int64_t sourceSize;
    const wchar_t* sourceDate;  // empty: the host gave none, FileDate stays 0
    int ignoreDates;
    Lines log;  // queued exactly when the last line is "Transferring file a.txt"
};

// Built once and kept static; the expected lines for each kind of decision are shared by name.
const std::vector<DecisionCase>& Cases() {
    const Lines queued = {L"Transferring file a.txt"};
    const Lines bySize = {L"Transferring a.txt because size is different", L"Transferring file a.txt"};
    const Lines byDate = {L"Transferring a.txt because date is older", L"Transferring file a.txt"};
    const Lines noDate = {L"Cannot read destination file date, transferring file.", L"Transferring file a.txt"};
    // Only a file entry whose name matches regardless of case, untrimmed, counts, and the first
    // such entry decides. A size difference queues whatever IgnoreDates is, and equal sizes with
    // IgnoreDates 1 or 2 skip. Otherwise an empty or older destination date queues and an equal or
    // newer one does not.
    static const std::vector<DecisionCase> cases = {
        {"empty destination", {}, 10, kDate, 0, queued},
        {"only other names", {{L"b.txt", 0, 10, kDate}, {L"a.txt.bak", 0, 10, kDate}}, 10, kDate, 0, queued},
        {"directory named like the file", {{L"a.txt", 1, 10, kDate}}, 10, kDate, 0, queued},
        {"size differs", {{L"a.txt", 0, 11, kNewer}}, 10, kDate, 0, bySize},
        {"size differs, dates ignored", {{L"a.txt", 0, 11, kNewer}}, 10, kDate, 1, bySize},
        {"size differs, dates grayed", {{L"a.txt", 0, 9, kDate}}, 10, kDate, 2, bySize},
        {"same size, dates ignored", {{L"a.txt", 0, 10, kOlder}}, 10, kDate, 1, {}},
        {"same size, dates grayed", {{L"a.txt", 0, 10, L""}}, 10, kDate, 2, {}},
        {"empty destination date", {{L"a.txt", 0, 10, L""}}, 10, kDate, 0, noDate},
        {"destination older", {{L"a.txt", 0, 10, kOlder}}, 10, kDate, 0, byDate},
        {"destination equal", {{L"a.txt", 0, 10, kDate}}, 10, kDate, 0, {}},
        {"destination newer", {{L"a.txt", 0, 10, kNewer}}, 10, kDate, 0, {}},
        {"names differ in case only", {{L"A.TXT", 0, 10, kDate}}, 10, kDate, 0, {}},
        {"no trimming of names", {{L"a.txt ", 0, 10, kDate}}, 10, kDate, 0, queued},
        {"first of two case twins decides (equal)",
         {{L"A.txt", 0, 10, kDate}, {L"a.TXT", 0, 10, kOlder}},
         10,
         kDate,
         0,
         {}},
        {"first of two case twins decides (older)",
         {{L"a.TXT", 0, 10, kOlder}, {L"A.txt", 0, 10, kDate}},
         10,
         kDate,
         0,
         byDate},
        {"a directory before the file does not decide",
         {{L"A.txt", 1, 0, L""}, {L"a.txt", 0, 10, kDate}},
         10,
         kDate,
         0,
         {}},
        {"sizes above 4 GiB compare in full", {{L"a.txt", 0, kFourGiB + 10, kDate}}, 10, kDate, 0, bySize},
        {"equal sizes above 2 GiB", {{L"a.txt", 0, kFourGiB + 10, kDate}}, kFourGiB + 10, kDate, 0, {}},
        {"source without date, destination dated", {{L"a.txt", 0, 10, kOlder}}, 10, L"", 0, {}},
    };
    return cases;
}

// Each case attaches a host whose remote /dst holds the listed entries, then calls CopyFile for a
// local source; the queue and the log must agree on whether a.txt was queued.
TEST(CopyFileTest, DecidesByNameSizeAndDate) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.what);
        Twinnel t;
        for (const auto& entry : c.destination) {
            t.host.remote.AddEntry(L"/dst", entry);
        }
        t.view.checks[CheckField::IgnoreDates] = c.ignoreDates;
        t.Attach();
        FileClass file;
        file.Filename = L"a.txt";
        file.FileSize = c.sourceSize;
        // An empty date text has a zero first character, so FileDate stays 0.
        if (*c.sourceDate) {
            file.FileDate = t.form.DateStr2Date(c.sourceDate);
        }

        // CopyFile is given the source side, and the destination listing is read from the other
        // side.
        t.form.CopyFile(common::SideLocal, file);

        EXPECT_EQ(t.view.log, c.log);
        const bool queued = !c.log.empty();
        EXPECT_EQ(t.Queue(), queued ? Lines{L"/src|/dst|a.txt"} : Lines{});
        if (queued) {
            const auto add = t.host.CallsTo("AddToQueue").at(0);
            // AddToQueue gets the source side first, then the bare name.
            EXPECT_EQ(add.args, (Lines{L"&i32:0", L"str:a.txt", L"i16:0", L"i16:0"}));
        }
    }
}

// With dates ignored or grayed and equal sizes, the destination date is neither read through
// GetDirItem nor parsed.
TEST(CopyFileTest, ReadsNoDestinationDateWhenItIsNotNeeded) {
    for (const int ignoreDates : {1, 2}) {
        Twinnel t;
        t.host.remote.AddFile(L"/dst/a.txt", 10, kOlder);
        t.view.checks[CheckField::IgnoreDates] = ignoreDates;
        t.Attach();
        t.form.CopyFile(common::SideLocal, FileClass{L"a.txt", 10, 45000.0, 0});
        for (const auto& call : t.host.CallsTo("GetDirItem")) {
            EXPECT_NE(call.args.at(2), L"i16:4");
        }
        EXPECT_EQ(t.host.CountOf("GetDateComponents"), 0);
    }
}

// The reason line comes before AddToQueue and the "Transferring file" line after it, so the hook
// records AddToQueue counts 0 then 1.
TEST(CopyFileTest, LogsTheReasonBeforeQueueingAndTheFileAfter) {
    Twinnel t;
    t.host.remote.AddFile(L"/dst/a.txt", 11, kDate);
    t.Attach();
    std::vector<std::size_t> callsAtLine;
    t.view.onLog = [&](const std::wstring&) { callsAtLine.push_back(t.host.CountOf("AddToQueue")); };
    t.form.CopyFile(common::SideLocal, FileClass{L"a.txt", 10, 0.0, 0});
    EXPECT_EQ(callsAtLine, (std::vector<std::size_t>{0, 1}));
}

// For a remote source, the queue item carries the remote side and the destination listing is
// counted on side 0, the local one.
TEST(CopyFileTest, QueuesFromTheRemoteSideInRemoteToLocalRuns) {
    Twinnel t;
    t.Attach();
    t.form.CopyFile(common::SideRemote, FileClass{L"a.txt", 10, 0.0, 0});
    ASSERT_EQ(t.host.queue.size(), 1u);
    EXPECT_EQ(t.host.queue[0].side, common::SideRemote);
    EXPECT_EQ(t.host.CallsTo("GetDirItemCount").at(0).args, Lines{L"&i32:0"});
}

// DateStr2Date makes one GetDateComponents call, passing the text and six by-reference parts that
// start at 0. It builds the value from whatever parts come back, carrying overflowing ones, so
// month 13, minute 75 and hour 24 each roll into the next unit.
TEST(DateStr2DateTest, AsksTheHostForTheSixPartsAndCarries) {
    const struct {
        const wchar_t* text;
        double expected;
    } cases[] = {
        {L"2024-01-01 00:00:00", 45292.0},
        {L"2023-13-01 00:00:00", 45292.0},                // month 13
        {L"2024-01-01 00:75:00", 45292.0 + 75.0 / 1440},  // 75 minutes
        {L"2023-12-31 24:00:00", 45292.0},
        {L"not a date", 36494.0},  // the host writes none of the six: all 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Twinnel t;
        t.Attach();
        EXPECT_DOUBLE_EQ(t.form.DateStr2Date(c.text), c.expected);
        ASSERT_EQ(t.host.CountOf("GetDateComponents"), 1);
        EXPECT_EQ(
            t.host.CallsTo("GetDateComponents")[0].args,
            (Lines{L"&str:" + std::wstring(c.text), L"&i32:0", L"&i32:0", L"&i32:0", L"&i32:0", L"&i32:0", L"&i32:0"}));
    }
}

// A part beyond the 16-bit signed range (minute 40000, year 32768) raises "Overflow". A year that
// fits but is past 9999, given outright or reached by carrying hour 24 on the year's last day,
// raises "Date out of range".
TEST(DateStr2DateTest, RaisesOnPartsBeyond16BitsAndYearsOutOfRange) {
    const struct {
        const wchar_t* text;
        const wchar_t* description;
    } cases[] = {
        {L"2024-01-01 00:40000:00", L"Overflow"},
        {L"32768-01-01 00:00:00", L"Overflow"},
        {L"10000-01-01 00:00:00", L"Date out of range"},
        {L"9999-12-31 24:00:00", L"Date out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Twinnel t;
        t.Attach();
        // Either DateStr2Date raises a HostError or the case is marked failed.
        try {
            t.form.DateStr2Date(c.text);
            ADD_FAILURE() << "no error";
        } catch (const common::HostError& e) {
            EXPECT_EQ(e.Description(), c.description);
        }
    }
}

// Results are kept per text: asking again for the same text makes no host call, so two distinct
// texts cost two calls.
TEST(DateStr2DateTest, ParsesEachDistinctTextOnce) {
    Twinnel t;
    t.Attach();
    const double first = t.form.DateStr2Date(kDate);
    EXPECT_EQ(t.form.DateStr2Date(kDate), first);
    EXPECT_LT(t.form.DateStr2Date(kOlder), first);
    EXPECT_EQ(t.host.CountOf("GetDateComponents"), 2);
}

}  // namespace
}  // namespace twinnel::testing
