// A small FTP client over Winsock for the host's remote side and its URL downloads: passive mode only,
// binary transfers, one blocking control connection. Callers run on the host's one thread.
//
// No wait may last for ever, and none may be stretched by a server that trickles: a reply must be
// complete within the reply limit however its bytes arrive, and a listing or transfer that moves less
// than 1 KB in one stall window is dropped. Both limits are 30 s; FTPAPIHOST_TIMEOUT (whole seconds) sets
// them, and the connect limit, for tests that must not wait half a minute.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "Listing.h"
#include "UniqueSocket.h"

namespace host {

// A failure the user can act on; its text goes into the host's log and into automation errors.
class HostFailure : public std::exception {
public:
    explicit HostFailure(std::wstring text) : text_(std::move(text)) {}
    const std::wstring& Text() const noexcept { return text_; }
    const char* what() const noexcept override { return "host failure"; }

private:
    std::wstring text_;
};

enum class ConnectResult : std::int32_t { Ok = 0, Unreachable = 1, LoginRefused = 2, ProtocolError = 3 };

class FtpSession {
public:
    // Connects and logs in. On anything but Ok, why says what went wrong (never the password).
    static ConnectResult Open(const std::wstring& host,
                              int port,
                              const std::wstring& user,
                              const std::wstring& password,
                              std::unique_ptr<FtpSession>& out,
                              std::wstring& why);
    ~FtpSession();
    FtpSession(const FtpSession&) = delete;
    FtpSession& operator=(const FtpSession&) = delete;

    // The server's current directory (PWD).
    std::wstring Pwd();
    // False when the server refuses to enter it; the server's directory is then unchanged.
    bool Cwd(const std::wstring& path);
    bool Mkd(const std::wstring& path);
    // The current directory's entries: MLSD where offered, else LIST (with MDTM for the files' seconds).
    // Lines that cannot be read are left out and told to skipped, one log line each (as is an MDTM
    // given up on for its slowness).
    Listing List(const std::function<void(const std::wstring&)>& skipped = {});
    // Downloads path into file (positioned at its start). Where the server tells sizes (SIZE), a
    // transfer that moved another number of bytes than the file holds fails: a data connection that
    // ended early looks like a complete one otherwise.
    void Retrieve(const std::wstring& path, HANDLE file);
    void Store(const std::wstring& path, HANDLE file);
    // SIZE; nullopt when the server does not tell.
    std::optional<std::int64_t> Size(const std::wstring& path);
    // MDTM; nullopt when the server has no such command or no time for the path.
    std::optional<DateTime> ModificationTime(const std::wstring& path);
    // MFMT; false when the server does not offer it or refused.
    bool SetModificationTime(const std::wstring& path, const DateTime& t);
    // RNFR + RNTO. Refused tells which step the server refused (LastReply() says why); NotOffered: the
    // server has no RNFR at all.
    enum class RenameResult { Done, NotOffered, SourceRefused, TargetRefused };
    RenameResult Rename(const std::wstring& from, const std::wstring& to);
    // DELE; false when the server refused.
    bool Delete(const std::wstring& path);
    // The server's last reply, as a log may show it (never the password).
    const std::wstring& LastReply() const noexcept { return lastReply_; }
    // False once the control connection failed; the session is then of no further use.
    bool Alive() const noexcept { return static_cast<bool>(control_); }

private:
    FtpSession() = default;
    struct Reply {
        int code = 0;
        std::string text;
    };
    void Send(const std::string& command);
    Reply ReadReply();
    Reply Command(const std::string& command) {
        Send(command);
        return ReadReply();
    }
    std::string Encode(const std::wstring& path) const;
    // Server text for a log or an error: a server may echo anything, the password included.
    std::wstring ServerText(const std::string& text) const;
    common::win::UniqueSocket OpenData();
    // Runs a transfer command over a fresh data connection: received data goes to writeTo, or readFrom
    // is sent to the server.
    // Returns the number of bytes moved.
    std::int64_t DataCommand(const std::string& command, HANDLE readFrom, HANDLE writeTo);
    std::string ReadAllData(const std::string& command);
    void Fail(const std::wstring& what);

    common::win::UniqueSocket control_;
    sockaddr_storage peer_{};
    int peerLength_ = 0;
    std::string pending_;  // received control bytes not yet consumed
    std::string secret_;   // the password as sent, to keep it out of every text the session hands out
    std::wstring lastReply_;
    bool mlsd_ = false, mfmt_ = false, mdtm_ = false, epsv_ = true;
};

// Winsock for the life of the process.
class WinsockScope {
public:
    WinsockScope() noexcept {
        WSADATA data;
        ok_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockScope() {
        if (ok_) {
            WSACleanup();
        }
    }
    WinsockScope(const WinsockScope&) = delete;
    WinsockScope& operator=(const WinsockScope&) = delete;

private:
    bool ok_ = false;
};

}  // namespace host
