// Several clients on one FtpApiHost.exe, as when Flingpad stays attached while Twinnel runs, or two Twinnels
// run at once: each object keeps its own directories, connection and queue; ExitApp, a closed window and a
// killed host or client end things for the right clients only, without a hang.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DispatchHostApi.h"
#include "Files.h"
#include "FtpServerInfo.h"
#include "HostTestSupport.h"
#include "Processes.h"
#include "Text.h"
#include "WinePath.h"

namespace {

namespace fs = std::filesystem;
using common::HostApi;
using common::HostError;
using testsupport::HostProcesses;
using testsupport::ReadBytes;
using testsupport::WaitForNoHost;
using testsupport::WinePath;
using testsupport::WriteBytes;

using hosttest::kLocal;
using hosttest::kRemote;

// Waits for a condition that another process brings about; false if it did not come within the limit.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

bool Running(DWORD pid) {
    const std::vector<DWORD> ids = HostProcesses();
    return std::find(ids.begin(), ids.end(), pid) != ids.end();
}

void Kill(DWORD pid) {
    ASSERT_TRUE(testsupport::KillProcess(pid, 9));
}

// Runs this program again as a client that holds an object (HostClientProcess.DISABLED_HoldsAnObject).
bool StartHoldingClient(testsupport::StartedProgram& client) {
    wchar_t self[MAX_PATH * 2];
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    return client.Start(L"\"" + std::wstring(self) +
                        L"\" --gtest_also_run_disabled_tests --gtest_filter=HostClientProcess.DISABLED_HoldsAnObject");
}

void EndEveryHost() {
    for (DWORD pid : HostProcesses()) {
        Kill(pid);
    }
}

class HostClientsTest : public hosttest::HostFolderTest {
protected:
    HostClientsTest() : HostFolderTest(L"clients-") {}

    void TearDown() override {
        a_.reset();
        b_.reset();
        c_.reset();
        const bool ended = WaitForNoHost();
        if (!ended) {
            // So that one failure does not fail every test after it.
            EndLeftoverHost();
        }
        EXPECT_TRUE(ended) << "the host did not end after its last client released it";
        HostFolderTest::TearDown();
    }

    // Ends the host, then uses up the registration it leaves behind (see
    // AKilledHostIsReplacedByTheNextClient).
    static void EndLeftoverHost() {
        EndEveryHost();
        try {
            common::win::CreateDispatchHostApi()->ExitApp();
        } catch (const HostError&) {
        }
        WaitForNoHost();
    }

    static void Enter(HostApi& api, std::int32_t side, std::wstring path) {
        api.ChDir(static_cast<std::int16_t>(side), path);
    }
    static std::wstring Current(HostApi& api, std::int32_t side) { return api.GetCurrentDir(side); }
    static void Queue(HostApi& api, std::int32_t side, const std::wstring& name) { api.AddToQueue(side, name, 0, 0); }
    std::wstring Link(const std::wstring& sub, const std::wstring& name) {
        return L"ftp://" + server_.user + L":" + server_.password + L"@127.0.0.1:" + std::to_wstring(server_.port) +
               RemotePathOf(sub) + L"/" + name;
    }

    std::unique_ptr<HostApi> a_, b_, c_;
};

TEST_F(HostClientsTest, EachObjectHasItsOwnDirectoriesAndConnection) {
    for (const wchar_t* sub : {L"one", L"two"}) {
        fs::create_directories(localDir_ / sub);
        fs::create_directories(remoteDir_ / sub);
    }
    a_ = common::win::CreateDispatchHostApi();
    b_ = common::win::CreateDispatchHostApi();
    ASSERT_EQ(HostProcesses().size(), 1u) << "both clients share one host";
    const std::wstring started = Current(*b_, kLocal);

    ASSERT_EQ(Connect(*a_, server_.password), 0);
    // b never connected: a's connection is not b's.
    EXPECT_THROW(Current(*b_, kRemote), HostError);
    EXPECT_NE(Connect(*b_, L"wrong" + server_.password), 0);
    EXPECT_THROW(Current(*b_, kRemote), HostError);
    ASSERT_EQ(Connect(*b_, server_.password), 0);

    Enter(*a_, kLocal, (localDir_ / L"one").wstring());
    Enter(*a_, kRemote, RemotePathOf(L"one"));
    EXPECT_EQ(Current(*b_, kLocal), started) << "a's ChDir moved b";
    Enter(*b_, kLocal, (localDir_ / L"two").wstring());
    Enter(*b_, kRemote, RemotePathOf(L"two"));
    EXPECT_EQ(Current(*a_, kLocal), (localDir_ / L"one").wstring());
    EXPECT_EQ(Current(*a_, kRemote), RemotePathOf(L"one"));
    EXPECT_EQ(Current(*b_, kLocal), (localDir_ / L"two").wstring());
    EXPECT_EQ(Current(*b_, kRemote), RemotePathOf(L"two"));

    // Listings and MakeDir follow the object's own directory, interleaved as two walks interleave.
    std::int32_t side = kLocal;
    std::wstring name = L"made-by-a";
    a_->MakeDir(side, name);
    side = kRemote;
    name = L"made-by-b";
    b_->MakeDir(side, name);
    EXPECT_TRUE(fs::is_directory(localDir_ / L"one" / L"made-by-a"));
    EXPECT_TRUE(fs::is_directory(remoteDir_ / L"two" / L"made-by-b"));
    EXPECT_FALSE(fs::exists(localDir_ / L"two" / L"made-by-a"));
    EXPECT_FALSE(fs::exists(remoteDir_ / L"one" / L"made-by-b"));
    side = kLocal;
    EXPECT_EQ(a_->GetDirItemCount(side), 2);  // "..", made-by-a
    EXPECT_EQ(b_->GetDirItemCount(side), 1);  // ".."
}

TEST_F(HostClientsTest, QueuedItemsKeepTheirClientsDirectoriesAndEachClientSeesOnlyItsOwnQueue) {
    for (const wchar_t* sub : {L"upA", L"upB", L"links"}) {
        fs::create_directories(localDir_ / sub);
        fs::create_directories(remoteDir_ / sub);
    }
    WriteBytes(localDir_ / L"upA" / L"a.txt", "from a");
    WriteBytes(localDir_ / L"upB" / L"b.txt", "from b");
    WriteBytes(remoteDir_ / L"links" / L"linked.txt", "linked");
    a_ = common::win::CreateDispatchHostApi();  // a Twinnel
    b_ = common::win::CreateDispatchHostApi();  // a Flingpad
    ASSERT_EQ(Connect(*a_, server_.password), 0);
    ASSERT_EQ(Connect(*b_, server_.password), 0);

    Enter(*a_, kLocal, (localDir_ / L"upA").wstring());
    Enter(*a_, kRemote, RemotePathOf(L"upA"));
    Enter(*b_, kLocal, (localDir_ / L"links").wstring());
    std::wstring link = Link(L"links", L"linked.txt");
    b_->AddUrlToQueue(common::SideUrl, link, 0, 0);
    a_->ClearQueue();  // a Twinnel run starts so: b's link stays
    EXPECT_EQ(b_->GetQueueItemCount(), 1);
    EXPECT_EQ(a_->GetQueueItemCount(), 0);
    Queue(*a_, kLocal, L"a.txt");
    // b moves while a's item waits, a moves after queueing: neither changes where a's item goes.
    Enter(*b_, kLocal, (localDir_ / L"upB").wstring());
    Enter(*b_, kRemote, RemotePathOf(L"upB"));
    Queue(*b_, kLocal, L"b.txt");
    Enter(*a_, kLocal, localDir_.wstring());
    EXPECT_EQ(a_->GetQueueItemCount(), 1);
    EXPECT_EQ(b_->GetQueueItemCount(), 2);

    a_->TransferQueue();
    EXPECT_EQ(ReadBytes(remoteDir_ / L"upA" / L"a.txt"), "from a");
    EXPECT_FALSE(fs::exists(remoteDir_ / L"upB" / L"b.txt")) << "a's run transferred b's item";
    EXPECT_FALSE(fs::exists(localDir_ / L"links" / L"linked.txt")) << "a's run transferred b's link";
    EXPECT_EQ(a_->GetQueueItemCount(), 0);
    EXPECT_EQ(b_->GetQueueItemCount(), 2);

    b_->TransferQueue();
    EXPECT_EQ(ReadBytes(localDir_ / L"links" / L"linked.txt"), "linked");
    EXPECT_EQ(ReadBytes(remoteDir_ / L"upB" / L"b.txt"), "from b");
    EXPECT_EQ(b_->GetQueueItemCount(), 0);
    // Nothing landed in the other client's folders.
    EXPECT_FALSE(fs::exists(localDir_ / L"upA" / L"linked.txt"));
    EXPECT_FALSE(fs::exists(remoteDir_ / L"links" / L"a.txt"));
}

TEST_F(HostClientsTest, ItemsOfAReleasedObjectGoToTheNextClientThatRunsOrClearsTheQueue) {
    fs::create_directories(remoteDir_ / L"links");
    fs::create_directories(localDir_ / L"drop");
    WriteBytes(remoteDir_ / L"links" / L"kept.txt", "kept");
    a_ = common::win::CreateDispatchHostApi();  // a Flingpad that queues and closes
    b_ = common::win::CreateDispatchHostApi();  // a Twinnel attached meanwhile
    a_->ShowWindow(2);
    Enter(*a_, kLocal, (localDir_ / L"drop").wstring());
    std::wstring link = Link(L"links", L"kept.txt");
    a_->AddUrlToQueue(common::SideUrl, link, 0, 0);
    EXPECT_EQ(b_->GetQueueItemCount(), 0);
    a_.reset();
    // a's link now belongs to whoever runs the queue next: the restarted Flingpad, or b.
    EXPECT_EQ(b_->GetQueueItemCount(), 1);
    c_ = common::win::CreateDispatchHostApi();
    EXPECT_EQ(c_->GetQueueItemCount(), 1);
    Enter(*c_, kLocal, localDir_.wstring());
    c_->TransferQueue();
    EXPECT_EQ(ReadBytes(localDir_ / L"drop" / L"kept.txt"), "kept") << "not where it was queued for";
    EXPECT_FALSE(fs::exists(localDir_ / L"kept.txt"));
    EXPECT_EQ(b_->GetQueueItemCount(), 0);

    // ClearQueue takes a released client's items too, and only those of live clients that are its own.
    a_ = common::win::CreateDispatchHostApi();
    Enter(*a_, kLocal, (localDir_ / L"drop").wstring());
    a_->AddUrlToQueue(common::SideUrl, link, 0, 0);
    std::int32_t side = kLocal;
    ASSERT_EQ(Connect(*c_, server_.password), 0);
    Enter(*c_, kLocal, localDir_.wstring());
    c_->AddToQueue(side, L"nothing.txt", 0, 0);
    a_.reset();
    EXPECT_EQ(b_->GetQueueItemCount(), 1);
    EXPECT_EQ(c_->GetQueueItemCount(), 2);
    b_->ClearQueue();
    EXPECT_EQ(c_->GetQueueItemCount(), 1);
    c_->ClearQueue();
    EXPECT_EQ(c_->GetQueueItemCount(), 0);
    c_->ExitApp();
}

TEST_F(HostClientsTest, ExitAppEndsTheHostOnlyWhenNoOtherClientHoldsAnObject) {
    a_ = common::win::CreateDispatchHostApi();  // Flingpad: attached, its window shown, a link queued
    b_ = common::win::CreateDispatchHostApi();  // Twinnel: a run that ends with ExitApp
    a_->ShowWindow(2);
    b_->ShowWindow(1);
    std::wstring link = Link(L"x", L"later.txt");
    a_->AddUrlToQueue(common::SideUrl, link, 0, 0);
    const DWORD host = HostProcesses().at(0);
    b_->ExitApp();
    b_.reset();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_TRUE(Running(host)) << "ExitApp ended the host under another client";
    EXPECT_EQ(a_->GetQueueItemCount(), 1);
    Enter(*a_, kLocal, localDir_.wstring());
    EXPECT_EQ(Current(*a_, kLocal), localDir_.wstring());
    // The exit asked for happens at the last release, shown window or not.
    a_.reset();
    EXPECT_TRUE(WaitFor([&] { return !Running(host); }));
}

TEST_F(HostClientsTest, AfterExitAppANewClientStartsAFreshHost) {
    a_ = common::win::CreateDispatchHostApi();
    a_->ShowWindow(1);
    const DWORD first = HostProcesses().at(0);
    a_->ExitApp();
    // Before a lets go: the host on its way out no longer takes new clients.
    b_ = common::win::CreateDispatchHostApi();
    EXPECT_EQ(b_->GetQueueItemCount(), 0);
    const std::vector<DWORD> hosts = HostProcesses();
    EXPECT_EQ(hosts.size(), 2u);
    a_.reset();
    EXPECT_TRUE(WaitFor([&] { return !Running(first); }));
    EXPECT_EQ(HostProcesses().size(), 1u);
    std::wstring dir = localDir_.wstring();
    Enter(*b_, kLocal, dir);
    EXPECT_EQ(Current(*b_, kLocal), dir);
}

TEST_F(HostClientsTest, ExitAppCutsOffACallerThatKeepsItsObject) {
    a_ = common::win::CreateDispatchHostApi();
    a_->ShowWindow(1);
    const DWORD host = HostProcesses().at(0);
    a_->ExitApp();
    EXPECT_TRUE(WaitFor([&] { return !Running(host); }));
    EXPECT_THROW(a_->GetQueueItemCount(), HostError);
}

TEST_F(HostClientsTest, ClosingTheWindowEndsTheHostAndItsClientsGetAnError) {
    a_ = common::win::CreateDispatchHostApi();
    a_->ShowWindow(2);
    std::wstring link = Link(L"x", L"never.txt");
    a_->AddUrlToQueue(common::SideUrl, link, 0, 0);
    const HWND window = FindWindowW(L"FtpApiHostWindow", nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForNoHost()) << "a client holding an object kept the closed host running";
    EXPECT_THROW(a_->GetQueueItemCount(), HostError);
    a_.reset();
    // And the next client gets a fresh host.
    b_ = common::win::CreateDispatchHostApi();
    EXPECT_EQ(b_->GetQueueItemCount(), 0);
}

TEST_F(HostClientsTest, AKilledHostIsReplacedByTheNextClient) {
    a_ = common::win::CreateDispatchHostApi();
    a_->ShowWindow(1);
    const DWORD host = HostProcesses().at(0);
    Kill(host);
    EXPECT_THROW(a_->GetQueueItemCount(), HostError);
    a_.reset();
    // Wine hands the dead host's registration to one more CoCreateInstance, which fails ("Class not
    // registered"); the plug-ins' attach tries once more, so even the first attach after the kill works.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        std::unique_ptr<HostApi> next;
        try {
            next = common::win::CreateDispatchHostApi();
        } catch (const HostError& e) {
            FAIL() << "no host after the last one was killed: " << e.what();
        }
        EXPECT_EQ(next->GetQueueItemCount(), 0);
        next->ExitApp();
        next.reset();
        ASSERT_TRUE(WaitForNoHost());
    }
}

// The same program run as a client in a process of its own, which the test kills while it holds an object.
TEST(HostClientProcess, DISABLED_HoldsAnObject) {
    auto api = common::win::CreateDispatchHostApi();
    if (!GetEnvironmentVariableW(L"HOLD_HIDDEN", nullptr, 0)) {
        api->ShowWindow(2);
    }
    std::puts("holding");
    std::fflush(stdout);
    Sleep(120000);
}

// Whether a host that COM started hidden ends after its only client is killed, and when: a measurement that
// waits up to 200 s, run by bench/host-lifetime.sh.
TEST_F(HostClientsTest, DISABLED_HiddenHostOfAKilledClient) {
    SetEnvironmentVariableW(L"HOLD_HIDDEN", L"1");
    testsupport::StartedProgram client;
    ASSERT_TRUE(StartHoldingClient(client));
    ASSERT_TRUE(WaitFor([] { return !HostProcesses().empty(); }));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    client.Kill(9);
    const auto start = std::chrono::steady_clock::now();
    const bool ended = WaitForNoHost(std::chrono::seconds(200));
    std::printf(
        "host ended after its client was killed: %d after %lld s\n", ended ? 1 : 0,
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()));
    if (!ended) {
        EndLeftoverHost();  // what was to be measured is printed; the next case wants no host
    }
}

TEST_F(HostClientsTest, AHostWhoseClientWasKilledEndsWhenItsWindowIsClosed) {
    testsupport::StartedProgram client;
    ASSERT_TRUE(StartHoldingClient(client));
    const bool attached = WaitFor([] { return FindWindowW(L"FtpApiHostWindow", nullptr) != nullptr; });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    client.Kill(9);
    ASSERT_TRUE(attached);
    const HWND window = FindWindowW(L"FtpApiHostWindow", nullptr);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForNoHost());
}

// Prints how long a client waits in its last Release after ExitApp, and when the host is gone, for a
// host whose window was shown (as Twinnel's run leaves it). Run by bench/host-lifetime.sh.
TEST_F(HostClientsTest, DISABLED_ExitTimings) {
    using Clock = std::chrono::steady_clock;
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        a_ = common::win::CreateDispatchHostApi();
        const auto created = Clock::now();
        a_->ShowWindow(1);
        const auto shown = Clock::now();
        a_->ExitApp();
        const auto exited = Clock::now();
        a_.reset();
        const auto released = Clock::now();
        ASSERT_TRUE(WaitForNoHost());
        const auto gone = Clock::now();
        std::printf(
            "exit timings: create %lld ms, ShowWindow %lld ms, ExitApp %lld ms, last Release %lld ms, "
            "host gone %lld ms after the release; whole cycle %lld ms\n",
            static_cast<long long>(ms(created - start)), static_cast<long long>(ms(shown - created)),
            static_cast<long long>(ms(exited - shown)), static_cast<long long>(ms(released - exited)),
            static_cast<long long>(ms(gone - released)), static_cast<long long>(ms(gone - start)));
    }
}

}  // namespace
