// The fake host is what every program test stands on: its directory moves and queue must behave like the host's.
#include "fakes/FakeHost.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeHost, ChDirEntersExistingDirectoriesAndKeepsTheCurrentOneOtherwise) {
    fakes::FakeHost host;
    host.remote.AddFile(L"/www/a.txt", 1);
    host.remote.unenterable.insert(L"/www/locked");
    host.remote.AddDir(L"/www/locked");
    auto api = host.Factory()();
    std::wstring www = L"/www/";
    EXPECT_EQ(api->ChDir(1, www), 0);
    EXPECT_EQ(host.remote.cwd, L"/www");
    std::wstring missing = L"nope", locked = L"locked";
    std::int32_t side = 1;
    api->ChDirRef(side, missing);
    api->ChDirRef(side, locked);
    EXPECT_EQ(api->GetCurrentDir(side), L"/www");
    api->ChDirUp(side);
    EXPECT_EQ(host.remote.cwd, L"/");
    EXPECT_EQ(host.CallsTo("ChDir")[0].args, (std::vector<std::wstring>{L"i16:1", L"&str:/www/"}));
    EXPECT_EQ(host.CallsTo("ChDir")[3].args, (std::vector<std::wstring>{L"&i32:1", L"str:.."}));
}

TEST(FakeHost, ListingShowsDotDotBelowTheRootAndQueueKeepsDirectories) {
    fakes::FakeHost host;
    host.local.AddFile(L"/up/a.txt", 5, L"2024-01-02 03:04:05");
    host.remote.AddDir(L"/www");
    host.local.cwd = L"/up";
    host.remote.cwd = L"/www";
    auto api = host.Factory()();
    std::int32_t side = 0, index = 0;
    EXPECT_EQ(api->GetDirItemCount(side), 2);
    EXPECT_EQ(api->GetDirItemText(side, index, common::DirItemName), L"..");
    index = 1;
    EXPECT_EQ(api->GetDirItemNumber(side, index, common::DirItemSize), 5);
    std::wstring date = api->GetDirItemText(side, index, common::DirItemDate);
    std::int32_t y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    api->GetDateComponents(date, y, mo, d, h, mi, s);
    EXPECT_EQ((std::vector<int>{y, mo, d, h, mi, s}), (std::vector<int>{2024, 1, 2, 3, 4, 5}));
    api->AddToQueue(side, L"a.txt", 0, 0);
    ASSERT_EQ(host.queue.size(), 1u);
    EXPECT_EQ(host.queue[0].sourceDir, L"/up");
    EXPECT_EQ(host.queue[0].destDir, L"/www");
}

TEST(FakeHost, ScriptedFailuresAndAGoneHostRaiseHostErrors) {
    fakes::FakeHost host;
    auto api = host.Factory()();
    host.FailCall("ClearQueue", L"boom", 2);
    EXPECT_NO_THROW(api->ClearQueue());
    EXPECT_THROW(api->ClearQueue(), common::HostError);
    host.alive = false;
    EXPECT_THROW(api->RegisterEventListener(), common::HostError);
    host.createFailure = L"Invalid class string";
    EXPECT_THROW(host.Factory()(), common::HostError);
}

TEST(FakeHost, SeparatesUrls) {
    fakes::FakeHost host;
    auto api = host.Factory()();
    struct Case {
        std::wstring url;
        std::int32_t result, port;
    } cases[] = {{L"ftp://u:p@h:2121/d/f.bin", 0, 2121},
                 {L"ftp://h/f", 0, 21},
                 {L"http://h/x", 0, 80},
                 {L"http://h:8080/x", 0, 8080},
                 {L"junk", 1, 0}};
    for (auto& c : cases) {
        std::wstring h, u, p, d, f;
        std::int32_t port = 0;
        EXPECT_EQ(api->SeparateURLComponents(c.url, h, port, u, p, d, f), c.result) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
    }
}

}  // namespace
