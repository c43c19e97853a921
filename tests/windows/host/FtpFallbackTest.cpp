// The host against an older kind of FTP server than the test server: no MLSD (so LIST, with MDTM for the
// seconds), no EPSV (so PASV, whose reply names another address than the server's), and a server that
// drops the control connection of an idle client. A small scripted server on a thread of this test.
#include <winsock2.h>
#include <windows.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DispatchHostApi.h"
#include "HostTestSupport.h"
#include "Processes.h"
#include "Text.h"
#include "UniqueSocket.h"
#include "WindowReading.h"

namespace {

namespace fs = std::filesystem;
using common::win::UniqueSocket;

constexpr char kFileBytes[] = "old server data";

class OldFtpServer {
public:
    OldFtpServer() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        listener_ = Listen(port_);
        thread_ = std::thread([this] { Run(); });
    }
    ~OldFtpServer() {
        stop_ = true;
        listener_.reset();  // ends the accept the server's thread waits in
        thread_.join();
        WSACleanup();
    }
    OldFtpServer(const OldFtpServer&) = delete;
    OldFtpServer& operator=(const OldFtpServer&) = delete;

    int port() const { return port_; }
    int logins() const { return logins_; }
    std::vector<std::string> commands() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return commands_;
    }

private:
    static UniqueSocket Listen(int& port) {
        UniqueSocket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(s.get(), 4);
        int length = sizeof address;
        getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        return s;
    }
    // accept() that gives up: a client connecting elsewhere must fail the test, not hang it.
    static UniqueSocket AcceptWithin(SOCKET s, long seconds) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        timeval limit{seconds, 0};
        return UniqueSocket(select(0, &readable, nullptr, nullptr, &limit) == 1 ? accept(s, nullptr, nullptr)
                                                                                : INVALID_SOCKET);
    }
    static void Send(SOCKET s, const std::string& text) { send(s, text.data(), static_cast<int>(text.size()), 0); }
    static bool ReadLine(SOCKET s, std::string& line) {
        line.clear();
        char c;
        while (recv(s, &c, 1, 0) == 1) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return true;
            }
            line.push_back(c);
        }
        return false;
    }

    void Run() {
        const SOCKET listener = listener_.get();  // read once: the destructor empties listener_ to stop us
        while (!stop_) {
            const UniqueSocket control(accept(listener, nullptr, nullptr));
            if (!control) {
                return;
            }
            Serve(control.get());
        }
    }

    // One control connection. Once, right after the first listing, the server "times out": the next
    // command gets no answer and the connection closes, as an idle server's would.
    void Serve(SOCKET control) {
        Send(control, "220 old server\r\n");
        std::string cwd = "/";
        UniqueSocket passive;
        std::string line;
        while (ReadLine(control, line)) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                commands_.push_back(line.substr(0, line.find(' ')));
            }
            if (dropNext_) {
                dropNext_ = false;
                break;
            }
            const std::string verb = line.substr(0, line.find(' '));
            const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "USER") {
                Send(control, "331 password please\r\n");
            } else if (verb == "PASS") {
                ++logins_;
                Send(control, "230 in\r\n");
            } else if (verb == "FEAT") {
                Send(control, "211-Features:\r\n MDTM\r\n SIZE\r\n211 End\r\n");
            } else if (verb == "TYPE") {
                Send(control, "200 binary\r\n");
            } else if (verb == "PWD") {
                Send(control, "257 \"" + cwd + "\" is current\r\n");
            } else if (verb == "CWD") {
                if (arg == "/dir" || arg == "dir") {
                    cwd = "/dir";
                    Send(control, "250 ok\r\n");
                } else {
                    Send(control, "550 no such directory\r\n");
                }
            } else if (verb == "PASV") {
                int port = 0;
                passive = Listen(port);
                // Another loopback address than the one the server listens on: a client that trusts it
                // cannot connect.
                Send(control, "227 Entering Passive Mode (127,0,0,2," + std::to_string(port / 256) + "," +
                                  std::to_string(port % 256) + ")\r\n");
            } else if (verb == "RETR" && arg.find("://") != std::string::npos) {
                // Like many servers, this one names the path it could not find.
                passive.reset();
                Send(control, "550 " + arg + ": No such file or directory\r\n");
            } else if (verb == "LIST" || verb == "RETR") {
                UniqueSocket data = AcceptWithin(passive.get(), 10);
                passive.reset();
                if (!data) {
                    Send(control, "425 no data connection\r\n");
                    continue;
                }
                Send(control, "150 here it comes\r\n");
                if (verb == "LIST") {
                    Send(data.get(),
                         "total 2\r\n-rw-r--r--   1 u  g  15 Jan  2  2020 file.txt\r\n"
                         "drwxr-xr-x   2 u  g  4096 Feb  3  2019 sub\r\n");
                    dropNext_ = !dropped_;
                    dropped_ = true;
                } else {
                    Send(data.get(), kFileBytes);
                }
                data.reset();
                Send(control, "226 done\r\n");
            } else if (verb == "MDTM") {
                Send(control,
                     arg.find("file.txt") != std::string::npos ? "213 20200102030405\r\n" : "550 no such file\r\n");
            } else if (verb == "QUIT") {
                Send(control, "221 bye\r\n");
                break;
            } else {
                Send(control, "502 not implemented\r\n");
            }
        }
    }

    UniqueSocket listener_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> logins_{0};
    bool dropNext_ = false;
    bool dropped_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> commands_;  // verbs only: the password stays out of test output
};

TEST(HostWithAnOlderServer, ListsThroughListAndMdtmUsesPasvSafelyAndLogsInAgainAfterADrop) {
    ASSERT_TRUE(testsupport::WaitForNoHost());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path local = fs::path(temp) / (L"host-old-server-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(local);
    {
        OldFtpServer server;
        auto api = common::win::CreateDispatchHostApi();
        std::wstring host = L"127.0.0.1", user = L"u", password = L"p", dir = L"/dir", localDir = local.wstring();
        std::int32_t port = server.port();
        ASSERT_EQ(api->ConnectEx(host, port, user, password), 0);
        api->ChDir(1, dir);
        api->ChDir(0, localDir);
        std::int32_t side = 1;
        ASSERT_EQ(api->GetCurrentDir(side), L"/dir");

        ASSERT_EQ(api->GetDirItemCount(side), 3);
        std::vector<std::wstring> names, dates;
        std::vector<std::int64_t> types;
        for (std::int32_t i = 0; i < 3; ++i) {
            names.push_back(api->GetDirItemText(side, i, common::DirItemName));
            dates.push_back(api->GetDirItemText(side, i, common::DirItemDate));
            types.push_back(api->GetDirItemNumber(side, i, common::DirItemType));
        }
        EXPECT_EQ(names, (std::vector<std::wstring>{L"..", L"file.txt", L"sub"}));
        EXPECT_EQ(types, (std::vector<std::int64_t>{1, 0, 1}));
        EXPECT_EQ(dates[1], L"2020-01-02 03:04:05") << "the seconds come from MDTM";
        EXPECT_EQ(dates[2], L"2019-02-03 00:00:00");

        // The server dropped the connection during that listing; the host logged in again and went on.
        EXPECT_EQ(server.logins(), 2);
        api->AddToQueue(side, L"file.txt", 0, 0);
        api->TransferQueue();
        api.reset();
        EXPECT_TRUE(testsupport::WaitForNoHost());
        const std::vector<std::string> verbs = server.commands();
        auto has = [&](const char* verb) { return std::find(verbs.begin(), verbs.end(), verb) != verbs.end(); };
        EXPECT_TRUE(has("PASV"));
        EXPECT_TRUE(has("LIST"));
        EXPECT_FALSE(has("MLSD"));
    }
    std::ifstream in(local / L"file.txt", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), kFileBytes);
    std::error_code ignored;
    fs::remove_all(local, ignored);
}

// Every line of the lists (queue and log) of the host's window, read as a person would read them.
std::vector<std::wstring> HostWindowLines() {
    std::vector<std::wstring> lines;
    for (const HWND list : testsupport::ChildListBoxes(FindWindowW(nullptr, L"FTP.API Host"))) {
        for (auto& line : testsupport::ListLines(list)) {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

// Text of two links on one line is one link to the host, whose "path" holds the second link and its
// password. The server names that path in its refusal; the host's window shows neither password.
TEST(HostWithAnOlderServer, AServerQuotingALinksPathShowsNoPasswordInTheHostsWindow) {
    ASSERT_TRUE(testsupport::WaitForNoHost());
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const fs::path local = fs::path(temp) / (L"host-echo-server-" + std::to_wstring(GetCurrentProcessId()));
    fs::create_directories(local);
    {
        OldFtpServer server;
        auto api = common::win::CreateDispatchHostApi();
        std::wstring localDir = local.wstring();
        api->ChDir(0, localDir);
        std::wstring link = L"ftp://u:FirstSecret1@127.0.0.1:" + std::to_wstring(server.port()) +
                            L"/dir/x.bin ftp://u2:EchoSecret2@h/c.bin";
        api->AddUrlToQueue(3, link, 0, 0);
        // The failed transfer comes back as the run's error, which quotes the refusal as the window does.
        try {
            api->TransferQueue();
            ADD_FAILURE() << "the refused transfer was not reported";
        } catch (const common::HostError& e) {
            EXPECT_NE(e.Description().find(L"No such file"), std::wstring::npos) << e.what();
            EXPECT_EQ(e.Description().find(L"FirstSecret1"), std::wstring::npos) << e.what();
            EXPECT_EQ(e.Description().find(L"EchoSecret2"), std::wstring::npos) << e.what();
        }
        std::vector<std::wstring> lines = HostWindowLines();
        bool refused = false;
        for (const auto& line : lines) {
            refused = refused || line.find(L"No such file") != std::wstring::npos;
            EXPECT_EQ(line.find(L"FirstSecret1"), std::wstring::npos) << common::ToUtf8(line);
            EXPECT_EQ(line.find(L"EchoSecret2"), std::wstring::npos) << common::ToUtf8(line);
        }
        EXPECT_TRUE(refused) << "the server's refusal is not in the log";
        api.reset();
        EXPECT_TRUE(testsupport::WaitForNoHost());
    }
    std::error_code ignored;
    fs::remove_all(local, ignored);
}

}  // namespace
