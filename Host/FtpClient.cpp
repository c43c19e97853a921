// The FTP protocol side of the host; see FtpClient.h. Every wait has a time limit so that a silent server
// cannot hang the host (and with it every client blocked in a call) for ever, and the limits hold for the
// whole reply or stall window, so that a server dribbling a byte now and then cannot stretch them either.
#include "FtpClient.h"

#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ComHelpers.h"
#include "Text.h"
#include "UniqueSocket.h"
#include "UrlParts.h"

namespace host {
namespace {

// A transfer that moves less than this in one stall window is taken as stalled.
constexpr std::int64_t kStallFloorBytes = 1024;
// One reply (all its lines) and one listing may not grow without end.
constexpr size_t kMaxReplyBytes = 1024 * 1024;
// ReadAllData checks this after each append, so a listing can pass it by at most one 16 KB read
// before the session fails.
constexpr size_t kMaxListingBytes = 64 * 1024 * 1024;

// The defaults are 30 s for a reply and a stall window and 15 s to connect; FTPAPIHOST_TIMEOUT
// replaces all three.
struct NetLimits {
    DWORD replyMs = 30000;  // a whole control reply
    DWORD stallMs = 30000;  // the window in which a transfer must move kStallFloorBytes
    long connectSec = 15;
};

const NetLimits& Limits() {
    // Computed once on first use, so a later change of the environment variable has no effect. A
    // value of 1 to 3600 seconds applies to all three limits: "5" gives 5000 ms windows and a 5 s
    // connect; zero, text, larger values or 16 characters or more keep the defaults.
    static const NetLimits limits = [] {
        NetLimits l;
        wchar_t text[16] = {};
        // A value too long for the buffer makes the call return the size it needs, at least 17
        // here, so n < 16 turns it away; a missing variable gives 0.
        const DWORD n = GetEnvironmentVariableW(L"FTPAPIHOST_TIMEOUT", text, 16);
        const long seconds = n > 0 && n < 16 ? std::wcstol(text, nullptr, 10) : 0;
        if (seconds > 0 && seconds <= 3600) {
            l.replyMs = l.stallMs = static_cast<DWORD>(seconds * 1000);
            l.connectSec = seconds;
        }
        return l;
    }();
    return limits;
}

// Whole seconds, rounded down: 30000 gives "30 s".
std::wstring Seconds(DWORD ms) {
    return std::to_wstring(ms / 1000) + L" s";
}

void SetTimeouts(SOCKET s) {
    // A backstop only: the waits below bound every read by a deadline of their own.
    const DWORD timeout = Limits().replyMs;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    // Every command goes out in one write and the host then waits for its answer, and a file's last
    // block is followed only by the end of the data: a small segment held back until an earlier one is
    // acknowledged could only wait for the peer's delayed acknowledgement.
    const BOOL noDelay = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&noDelay), sizeof noDelay);
}

// Waits until s can be read (or written) or the deadline (GetTickCount64) passes: 1 ready, 0 timed out,
// -1 failed.
int WaitUntil(SOCKET s, bool write, ULONGLONG deadline) {
    // A deadline already past gives a zero timeout, so select only polls.
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG left = deadline > now ? deadline - now : 0;
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // For example 2500 ms left gives 2 s and 500000 us.
    timeval limit{static_cast<long>(left / 1000), static_cast<long>((left % 1000) * 1000)};
    // Windows ignores select's first argument.
    const int n = select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &limit);
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

// Connects with a time limit; empty on failure.
common::win::UniqueSocket ConnectTo(const sockaddr* address, int length) {
    common::win::UniqueSocket s(socket(address->sa_family, SOCK_STREAM, IPPROTO_TCP));
    if (!s) {
        return {};
    }
    u_long nonBlocking = 1;
    // Non-blocking, so that connect returns at once and select can enforce connectSec.
    ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    if (connect(s.get(), address, length) != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        return {};
    }
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    FD_SET(s.get(), &failed);
    timeval limit{Limits().connectSec, 0};
    // A failed connect shows in the except set on Windows, and a timeout returns 0; either gives
    // an empty socket.
    if (select(0, nullptr, &writable, &failed, &limit) != 1 || !FD_ISSET(s.get(), &writable)) {
        return {};
    }
    int error = 0;
    int errorLength = sizeof error;
    // SO_ERROR confirms that writability meant success and not a refused connection.
    getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &errorLength);
    if (error != 0) {
        return {};
    }
    // Back to blocking; DataCommand and ReadAllData switch their data sockets to non-blocking
    // again themselves.
    nonBlocking = 0;
    ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    SetTimeouts(s.get());
    return s;
}

// Counts what a transfer moves per stall window; Ok() is false once a window ended below the floor.
class StallGuard {
public:
    // The first window starts at construction, so a guard is made just before its transfer loop.
    StallGuard() noexcept : end_(GetTickCount64() + Limits().stallMs) {}
    ULONGLONG WindowEnd() const noexcept { return end_; }
    void Moved(std::int64_t bytes) noexcept { moved_ += bytes; }
    // A window is judged only once it has ended: with 30 s windows, 800 bytes in the first window
    // fails, while 2000 bytes starts a fresh window with the count back at 0.
    bool Ok() noexcept {
        const ULONGLONG now = GetTickCount64();
        if (now < end_) {
            return true;
        }
        if (moved_ < kStallFloorBytes) {
            return false;
        }
        moved_ = 0;
        end_ = now + Limits().stallMs;
        return true;
    }

private:
    ULONGLONG end_;
    std::int64_t moved_ = 0;
};

std::wstring StalledText(const wchar_t* what) {
    return std::wstring(L"Transfer stalled: ") + what + L" moved less than 1 KB in " + Seconds(Limits().stallMs);
}

bool SendAll(SOCKET s, const char* data, size_t length) {
    while (length > 0) {
        // At most 64 KB per send keeps the int cast in range; partial sends move the pointer and
        // loop until all is gone.
        const int n = send(s, data, static_cast<int>(length < 65536 ? length : 65536), 0);
        if (n <= 0) {
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

std::wstring Widen(const std::string& text) {
    return common::FromUtf8(text);
}

}  // namespace

ConnectResult FtpSession::Open(const std::wstring& host,
                               int port,
                               const std::wstring& user,
                               const std::wstring& password,
                               std::unique_ptr<FtpSession>& out,
                               std::wstring& why) {
    // Checked before any name lookup or connection.
    if (host.empty() || port < 1 || port > 65535) {
        why = L"No server name or port";
        return ConnectResult::Unreachable;
    }
    // Both go into USER and PASS command lines, so they are checked before any connection is made.
    if (!IsSafeCommandText(user) || !IsSafeCommandText(password)) {
        why = L"User name or password holds a line break";
        return ConnectResult::LoginRefused;
    }
    ADDRINFOW hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    common::win::UniqueAddrInfo found;
    const std::wstring service = std::to_wstring(port);
    // The hints leave the family open, so IPv4 and IPv6 addresses both come back and are tried in
    // order.
    if (GetAddrInfoW(host.c_str(), service.c_str(), &hints, found.put()) != 0 || !found) {
        why = L"Unknown server " + host;
        return ConnectResult::Unreachable;
    }
    std::unique_ptr<FtpSession> session(new FtpSession());
    // The first address that connects wins; its sockaddr is kept in peer_ for every data
    // connection OpenData opens later.
    for (const ADDRINFOW* a = found.get(); a && !session->control_; a = a->ai_next) {
        session->control_ = ConnectTo(a->ai_addr, static_cast<int>(a->ai_addrlen));
        if (session->control_) {
            std::memcpy(&session->peer_, a->ai_addr, a->ai_addrlen);
            session->peerLength_ = static_cast<int>(a->ai_addrlen);
        }
    }
    // No longer needed once peer_ holds the address.
    found.reset();
    if (!session->control_) {
        why = L"Cannot reach " + host + L":" + service;
        return ConnectResult::Unreachable;
    }
    try {
        Reply r = session->ReadReply();
        // A 220 greeting is required before logging in; anything else counts as unreachable.
        if (r.code != 220) {
            why = L"Server refused the connection: " + session->ServerText(r.text);
            return ConnectResult::Unreachable;
        }
        // Set before USER and PASS, so any server text quoting the password is masked by
        // ServerText from here on.
        session->secret_ = common::ToUtf8(password);
        r = session->Command("USER " + common::ToUtf8(user));
        // 331 asks for a password; 230 or 202 straight after USER means none is needed.
        if (r.code == 331) {
            r = session->Command("PASS " + common::ToUtf8(password));
        }
        if (r.code != 230 && r.code != 202) {
            why = L"Login refused: " + session->ServerText(r.text);
            return ConnectResult::LoginRefused;
        }
        r = session->Command("FEAT");
        // A reply other than 211 leaves the feature flags as they were.
        if (r.code == 211) {
            // FEAT lists one feature per line, each line starting with a space, so this matches a
            // line's first word after upper-casing: " mlst type*;size*;" matches MLST.
            auto has = [&](const char* feature) {
                const std::string key = std::string("\n ") + feature;
                std::string upper = r.text;
                for (char& c : upper) {
                    if (c >= 'a' && c <= 'z') {
                        c = static_cast<char>(c - 'a' + 'A');
                    }
                }
                return upper.find(key) != std::string::npos;
            };
            session->mlsd_ = has("MLST");
            session->mfmt_ = has("MFMT");
            session->mdtm_ = has("MDTM");
            if (has("UTF8")) {
                // Its reply is not checked; paths go out as UTF-8 through Encode either way.
                session->Command("OPTS UTF8 ON");
            }
        }
        r = session->Command("TYPE I");
        if (r.code != 200) {
            why = L"Server refused binary mode: " + session->ServerText(r.text);
            return ConnectResult::ProtocolError;
        }
    } catch (const HostFailure& failure) {
        why = failure.Text();
        return ConnectResult::ProtocolError;
    }
    out = std::move(session);
    return ConnectResult::Ok;
}

FtpSession::~FtpSession() {
    if (control_) {
        // Sent without waiting for a reply; closing the socket follows when control_ is destroyed.
        const char quit[] = "QUIT\r\n";
        send(control_.get(), quit, static_cast<int>(sizeof quit - 1), 0);
    }
}

void FtpSession::Fail(const std::wstring& what) {
    // Dropping the connection makes every later Send throw "lost" instead of talking to the server
    // out of step.
    control_.reset();
    throw HostFailure(what);
}

std::wstring FtpSession::ServerText(const std::string& text) const {
    std::string masked = text;
    if (!secret_.empty()) {
        // The search resumes after the inserted "***": with secret "pw", "530 pw pw" becomes "530
        // *** ***".
        for (size_t at = masked.find(secret_); at != std::string::npos; at = masked.find(secret_, at + 3)) {
            masked.replace(at, secret_.size(), "***");
        }
    }
    return Widen(masked);
}

void FtpSession::Send(const std::string& command) {
    if (!control_) {
        throw HostFailure(L"Connection to the server was lost");
    }
    // Commands and replies go strictly in turn: anything still unread was never asked for, and taking it
    // as the answer to this command would pair every later command with an earlier reply.
    pending_.clear();
    const std::string line = command + "\r\n";
    if (!SendAll(control_.get(), line.data(), line.size())) {
        Fail(L"Connection to the server was lost");
    }
}

FtpSession::Reply FtpSession::ReadReply() {
    // One deadline covers the whole reply, all lines of a multi-line one included.
    const ULONGLONG deadline = GetTickCount64() + Limits().replyMs;
    auto readLine = [this, deadline]() {
        for (;;) {
            const size_t eol = pending_.find('\n');
            if (eol != std::string::npos) {
                std::string line = pending_.substr(0, eol);
                pending_.erase(0, eol + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                return line;
            }
            // 64 KB without a line end fails here, apart from kMaxReplyBytes across lines.
            if (pending_.size() > 65536) {
                Fail(L"The server sent an overlong reply");
            }
            if (!control_) {
                Fail(L"Connection to the server was lost");
            }
            const int ready = WaitUntil(control_.get(), false, deadline);
            if (ready == 0) {
                Fail(L"The server did not complete its reply within " + Seconds(Limits().replyMs));
            }
            char buffer[4096];
            // A failed wait counts as a lost connection.
            const int n = ready < 0 ? -1 : recv(control_.get(), buffer, sizeof buffer, 0);
            if (n <= 0) {
                Fail(L"Connection to the server was lost");
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    };
    // Three digits with the first from 1 to 5: "230 Logged in" gives 230, "ABC" gives 0.
    auto codeOf = [](const std::string& line) {
        if (line.size() < 3 || line[0] < '1' || line[0] > '5' || line[1] < '0' || line[1] > '9' || line[2] < '0' ||
            line[2] > '9') {
            return 0;
        }
        return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    };
    Reply reply;
    std::string line = readLine();
    reply.code = codeOf(line);
    if (reply.code == 0) {
        Fail(L"The server's reply is not FTP");
    }
    reply.text = line;
    // A multi-line reply such as "211-Features" runs until a line starting "211 ".
    if (line.size() > 3 && line[3] == '-') {
        const std::string end = line.substr(0, 3) + " ";
        do {
            line = readLine();
            reply.text += "\n" + line;
            if (reply.text.size() > kMaxReplyBytes) {
                Fail(L"The server sent an overlong reply");
            }
        } while (line.compare(0, 4, end) != 0);
    }
    // lastReply_ keeps the latest reply's masked text.
    lastReply_ = ServerText(reply.text);
    return reply;
}

std::string FtpSession::Encode(const std::wstring& path) const {
    // Every path reaches a command line through here.
    if (!IsSafeCommandText(path)) {
        throw HostFailure(L"A path holds a line break: " + path);
    }
    return common::ToUtf8(path);
}

std::wstring FtpSession::Pwd() {
    // A 257 reply "/a ""b""" is current gives /a "b".
    const Reply r = Command("PWD");
    const size_t open = r.text.find('"');
    if (r.code != 257 || open == std::string::npos) {
        throw HostFailure(L"The server did not tell its directory");
    }
    // Inside the quotes a doubled quote stands for one.
    std::string dir;
    // An opening quote without a closing one takes the rest of the reply.
    for (size_t i = open + 1; i < r.text.size(); ++i) {
        if (r.text[i] == '"') {
            if (i + 1 < r.text.size() && r.text[i + 1] == '"') {
                dir.push_back('"');
                ++i;
                continue;
            }
            break;
        }
        dir.push_back(r.text[i]);
    }
    return Widen(dir);
}

bool FtpSession::Cwd(const std::wstring& path) {
    // CWD counts any 2xx reply as success; MKD requires exactly 257.
    return Command("CWD " + Encode(path)).code / 100 == 2;
}

bool FtpSession::Mkd(const std::wstring& path) {
    return Command("MKD " + Encode(path)).code == 257;
}

common::win::UniqueSocket FtpSession::OpenData() {
    // The data address is always the control connection's server: an address in a PASV reply could
    // point the host at any machine (the "FTP bounce"), so only the port is taken from it.
    sockaddr_storage address = peer_;
    int port = -1;
    // A failed EPSV clears epsv_, so later data connections in this session go straight to PASV.
    if (epsv_) {
        const Reply r = Command("EPSV");
        const size_t open = r.text.find("(|||");
        if (r.code == 229 && open != std::string::npos) {
            // strtol, not atoi: a hostile number must not overflow into a port that looks valid.
            const long value = std::strtol(r.text.c_str() + open + 4, nullptr, 10);
            // A value out of range gives 0, which fails the port check below rather than falling
            // back to PASV.
            port = value > 0 && value <= 65535 ? static_cast<int>(value) : 0;
        } else {
            epsv_ = false;
        }
    }
    if (port < 0) {
        // PASV carries an IPv4 address only.
        if (peer_.ss_family != AF_INET) {
            throw HostFailure(L"The server offers no passive mode for this address");
        }
        const Reply r = Command("PASV");
        const size_t open = r.text.find('(', 4);
        int h1, h2, h3, h4, p1, p2;
        const char* start = open == std::string::npos ? r.text.c_str() + 4 : r.text.c_str() + open + 1;
        // "227 Entering Passive Mode (192,0,2,1,19,137)" gives port 19*256+137 = 5001; the four
        // address numbers are read but not used.
        if (r.code != 227 || std::sscanf(start, "%d,%d,%d,%d,%d,%d", &h1, &h2, &h3, &h4, &p1, &p2) != 6) {
            throw HostFailure(L"The server refused passive mode");
        }
        // Each byte is masked to 0..255, so the port is at most 65535.
        port = (p1 & 0xff) * 256 + (p2 & 0xff);
    }
    if (port <= 0 || port > 65535) {
        throw HostFailure(L"The server offered a bad data port");
    }
    // The port goes into the copy of peer_, in the field that matches the stored address family.
    if (address.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(static_cast<u_short>(port));
    } else {
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(static_cast<u_short>(port));
    }
    common::win::UniqueSocket s = ConnectTo(reinterpret_cast<sockaddr*>(&address), peerLength_);
    if (!s) {
        throw HostFailure(L"Cannot open the data connection");
    }
    return s;
}

// Exactly one handle is used: a non-null writeTo downloads into it, otherwise the upload reads
// from readFrom. The data connection is opened before the command, so the server's 150 or 125
// finds it ready.
std::int64_t FtpSession::DataCommand(const std::string& command, HANDLE readFrom, HANDLE writeTo) {
    common::win::UniqueSocket data(OpenData());
    Reply r = Command(command);
    if (r.code != 150 && r.code != 125) {
        throw HostFailure(L"The server refused: " + ServerText(r.text));
    }
    // Non-blocking, so that no single send can outlast the stall window.
    u_long nonBlocking = 1;
    ioctlsocket(data.get(), FIONBIO, &nonBlocking);
    std::vector<char> buffer(64 * 1024);
    std::int64_t moved = 0;
    std::wstring broken;      // the network side failed: the session's state is unknown
    std::wstring localError;  // the local file failed: the server may still answer
    StallGuard guard;
    if (writeTo) {
        for (;;) {
            // The wait ends no later than the window's end, so Ok judges every window even when
            // nothing arrives.
            const int ready = WaitUntil(data.get(), false, guard.WindowEnd());
            if (!guard.Ok()) {
                broken = StalledText(L"the download");
                break;
            }
            // A timed-out wait loops back so Ok can judge the window just ended.
            if (ready == 0) {
                continue;
            }
            const int n = ready < 0 ? -1 : recv(data.get(), buffer.data(), static_cast<int>(buffer.size()), 0);
            // The server closing the data connection ends the file.
            if (n == 0) {
                break;
            }
            if (n < 0) {
                // Readiness followed by WSAEWOULDBLOCK is a spurious wake-up and is retried.
                if (ready > 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                    continue;
                }
                broken = L"The transfer broke off";
                break;
            }
            guard.Moved(n);
            moved += n;
            DWORD written = 0;
            // A short write counts as a local error as well.
            if (!WriteFile(writeTo, buffer.data(), static_cast<DWORD>(n), &written, nullptr) ||
                written != static_cast<DWORD>(n)) {
                localError = L"cannot write the local file: " + common::win::Win32ErrorText(GetLastError());
                break;
            }
        }
    } else {
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(readFrom, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
                localError = L"cannot read the local file: " + common::win::Win32ErrorText(GetLastError());
                break;
            }
            if (got == 0) {
                break;
            }
            // Sends one buffer across partial sends, each waiting within the current window.
            for (DWORD sent = 0; sent < got && broken.empty();) {
                const int ready = WaitUntil(data.get(), true, guard.WindowEnd());
                if (!guard.Ok()) {
                    broken = StalledText(L"the upload");
                    break;
                }
                if (ready == 0) {
                    continue;
                }
                const int n = ready < 0 ? -1 : send(data.get(), buffer.data() + sent, static_cast<int>(got - sent), 0);
                if (n < 0) {
                    if (ready > 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                        continue;
                    }
                    broken = L"The transfer broke off";
                    break;
                }
                sent += static_cast<DWORD>(n);
                guard.Moved(n);
                moved += n;
            }
            if (!broken.empty()) {
                break;
            }
        }
        if (broken.empty() && localError.empty()) {
            // The half-close tells the server the upload is complete so it can send its final
            // reply; after any error it is left out.
            shutdown(data.get(), SD_SEND);
        }
    }
    if (!broken.empty()) {
        // The server's final reply may never come for a broken transfer: give the session up.
        Fail(broken);
    }
    // The data connection is closed before the final reply is read.
    data.reset();
    if (!localError.empty()) {
        // Closing the data connection early tells the server; its answer is of no interest then.
        try {
            ReadReply();
        } catch (const HostFailure&) {
        }
        throw HostFailure(localError);
    }
    // Any 2xx final reply counts as success.
    r = ReadReply();
    if (r.code / 100 != 2) {
        throw HostFailure(L"The transfer failed: " + ServerText(r.text));
    }
    // Bytes on the wire, which Retrieve and Store compare with SIZE.
    return moved;
}

std::string FtpSession::ReadAllData(const std::string& command) {
    // Collects the whole listing in memory under the same stall rules as DataCommand; any network
    // failure gives up the session.
    common::win::UniqueSocket data(OpenData());
    Reply r = Command(command);
    if (r.code != 150 && r.code != 125) {
        throw HostFailure(L"The server refused to list: " + ServerText(r.text));
    }
    u_long nonBlocking = 1;
    ioctlsocket(data.get(), FIONBIO, &nonBlocking);
    std::string all;
    char buffer[16384];
    StallGuard guard;
    for (;;) {
        const int ready = WaitUntil(data.get(), false, guard.WindowEnd());
        if (!guard.Ok()) {
            Fail(StalledText(L"the listing"));
        }
        if (ready == 0) {
            continue;
        }
        const int n = ready < 0 ? -1 : recv(data.get(), buffer, sizeof buffer, 0);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (ready > 0 && WSAGetLastError() == WSAEWOULDBLOCK) {
                continue;
            }
            Fail(L"The listing broke off");
        }
        guard.Moved(n);
        all.append(buffer, static_cast<size_t>(n));
        if (all.size() > kMaxListingBytes) {
            Fail(L"The listing is larger than the host accepts (" + std::to_wstring(kMaxListingBytes >> 20) + L" MB)");
        }
    }
    data.reset();
    r = ReadReply();
    if (r.code / 100 != 2) {
        throw HostFailure(L"The listing failed: " + ServerText(r.text));
    }
    return all;
}

Listing FtpSession::List(const std::function<void(const std::wstring&)>& skipped) {
    // MLSD is used when FEAT announced MLST, LIST otherwise.
    const std::string text = ReadAllData(mlsd_ ? "MLSD" : "LIST");
    SYSTEMTIME now;
    GetSystemTime(&now);
    // Today's UTC date with the time zeroed is what ParseListLine receives.
    const DateTime today{now.wYear, now.wMonth, now.wDay, 0, 0, 0};
    Listing listing;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        // A last line without a line end is still parsed.
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        bool unreadable = false;
        // A line can give no entry without being unreadable; only lines flagged unreadable are
        // reported.
        auto entry = mlsd_ ? ParseMlsdLine(line, &unreadable) : ParseListLine(line, today, &unreadable);
        if (entry) {
            listing.push_back(std::move(*entry));
        } else if (unreadable && skipped) {
            // A user whose file does not show must be able to find out why.
            constexpr size_t kShown = 300;
            // Masked, cut to 300 bytes plus "...", with control characters turned into '?'.
            std::wstring shown = ServerText(line.size() > kShown ? line.substr(0, kShown) + "..." : line);
            for (wchar_t& c : shown) {
                if (c < 0x20 || c == 0x7f) {
                    c = L'?';
                }
            }
            skipped(L"Skipped a listing line the host cannot read: " + shown);
        }
    }
    if (!mlsd_ && mdtm_) {
        // LIST shows no seconds; MDTM has them. One question per file: a server answering each just within
        // the reply limit could stretch one listing without end, so all of them share one such limit.
        const ULONGLONG deadline = GetTickCount64() + Limits().replyMs;
        for (DirEntry& entry : listing) {
            // Only files are asked about; other types keep their LIST date.
            if (entry.type != kTypeFile) {
                continue;
            }
            if (GetTickCount64() > deadline) {
                if (skipped) {
                    skipped(L"The server answers MDTM too slowly: the other dates of this listing have no seconds");
                }
                break;
            }
            // A failed or unanswered MDTM keeps the LIST date.
            if (auto t = ModificationTime(entry.name)) {
                entry.date = FormatDate(*t);
            }
        }
    }
    return listing;
}

void FtpSession::Retrieve(const std::wstring& path, HANDLE file) {
    // If SIZE said 1000 and 900 arrived, a second SIZE of 900 means the file changed and passes,
    // while 1000 again fails with "900 of 1000 bytes"; no SIZE answer means no check.
    const auto expected = Size(path);
    const std::int64_t received = DataCommand("RETR " + Encode(path), nullptr, file);
    // The file may have changed in between: only a second answer that disagrees as well counts.
    if (expected && *expected != received) {
        const auto now = Size(path);
        if (now && *now != received) {
            throw HostFailure(L"The download ended early: " + std::to_wstring(received) + L" of " +
                              std::to_wstring(*now) + L" bytes");
        }
    }
}

void FtpSession::Store(const std::wstring& path, HANDLE file) {
    const std::int64_t sent = DataCommand("STOR " + Encode(path), file, nullptr);
    // Checked after the upload; a server that does not answer SIZE leaves the size unchecked.
    const auto stored = Size(path);
    if (stored && *stored != sent) {
        throw HostFailure(L"The server kept " + std::to_wstring(*stored) + L" of the " + std::to_wstring(sent) +
                          L" bytes sent");
    }
}

std::optional<std::int64_t> FtpSession::Size(const std::wstring& path) {
    const Reply r = Command("SIZE " + Encode(path));
    // "213 12345" gives 12345.
    if (r.code != 213 || r.text.size() < 5) {
        return std::nullopt;
    }
    std::int64_t size = 0;
    for (size_t i = 4; i < r.text.size(); ++i) {
        const char c = r.text[i];
        // Digits only, at most 18 of them (positions 4 to 21), so the value fits 64 bits; a
        // trailing space or any other character gives nullopt.
        if (c < '0' || c > '9' || i > 4 + 17) {
            return std::nullopt;
        }
        size = size * 10 + (c - '0');
    }
    return size;
}

std::optional<DateTime> FtpSession::ModificationTime(const std::wstring& path) {
    // MDTM is asked only when FEAT announced MDTM or MLST.
    if (!mdtm_ && !mlsd_) {
        return std::nullopt;
    }
    const Reply r = Command("MDTM " + Encode(path));
    if (r.code != 213 || r.text.size() < 5) {
        return std::nullopt;
    }
    // The time text follows "213 ".
    return ParseTimeVal(std::string_view(r.text).substr(4));
}

bool FtpSession::SetModificationTime(const std::wstring& path, const DateTime& t) {
    if (!mfmt_) {
        return false;
    }
    // Only a 213 reply counts as success.
    return Command("MFMT " + FormatTimeVal(t) + " " + Encode(path)).code == 213;
}

FtpSession::RenameResult FtpSession::Rename(const std::wstring& from, const std::wstring& to) {
    // The target is encoded before RNFR, so a target with a line break throws before the server is
    // asked anything.
    const std::string target = Encode(to);
    const int code = Command("RNFR " + Encode(from)).code;
    // 500, 502 and 504 mean the server does not offer the command; 350 means it awaits RNTO.
    if (code == 500 || code == 502 || code == 504) {
        return RenameResult::NotOffered;
    }
    if (code != 350) {
        return RenameResult::SourceRefused;
    }
    return Command("RNTO " + target).code / 100 == 2 ? RenameResult::Done : RenameResult::TargetRefused;
}

bool FtpSession::Delete(const std::wstring& path) {
    // Any 2xx reply counts as deleted.
    return Command("DELE " + Encode(path)).code / 100 == 2;
}

}  // namespace host
