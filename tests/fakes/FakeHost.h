// An in-memory stand-in for the host application behind "FTP.API", for the native tests of both programs.
//
// How to use:
//   FakeHost host;                                   // the "host process": both sides, queue, call record
//   host.local.AddFile(L"/up/a.txt", 10, L"2024-01-02 03:04:05");
//   host.local.AddDir(L"/up/sub");                   // parents are made as needed; listing order = order added
//   host.remote.AddFile(L"/www/a.txt", 10, L"2024-01-02 03:04:05");
//   auto factory = host.Factory();                   // what a program's frmMain creates "FTP.API" with
//   ... run the program logic ...
//   host.queue, host.calls, host.CallsTo("AddToQueue"), host.local.cwd ...
// Failures: host.FailCall("GetDirItemCount", L"Index out of range") raises on that method (optionally only
// from its n-th call on); host.createFailure makes creation fail; host.alive = false makes every call fail
// as a host that went away; host.onCall runs inside every call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "HostApi.h"

namespace fakes {

struct FakeEntry {
    std::wstring name;
    std::int32_t type = 0;  // 0 file, 1 directory, anything else another kind of entry
    std::int64_t size = 0;
    std::wstring date;  // the host's date text ("YYYY-MM-DD HH:MM:SS"), may be empty
};

// One side: directories by absolute path ("/", "/a", "/a/b"), each with its entries in listing order.
class FakeTree {
public:
    FakeTree();
    void AddDir(const std::wstring& path);
    void AddFile(const std::wstring& path, std::int64_t size, const std::wstring& date = L"");
    // Any kind of entry, for odd types and hostile names: added as it stands to dir's listing.
    void AddEntry(const std::wstring& dir, FakeEntry entry);
    bool HasDir(const std::wstring& path) const;
    const FakeEntry* Find(const std::wstring& path) const;
    // The listing the host shows for dir: ".." first below the root when listDotDot is set.
    std::vector<FakeEntry> Listing(const std::wstring& dir) const;
    static std::wstring Join(const std::wstring& dir, const std::wstring& name);
    static std::wstring Parent(const std::wstring& path);

    std::wstring cwd = L"/";
    bool listDotDot = true;
    std::set<std::wstring> unenterable;   // existing directories ChDir refuses (left unchanged, no error)
    std::set<std::wstring> makeDirFails;  // paths MakeDir silently does not create
    // ChDir to the key leaves the side at the value, whatever that is: a host that resolves a name to the
    // directory itself ("/a/"), its parent or somewhere else.
    std::map<std::wstring, std::wstring> resolvesTo;
    // ChDir("..") from the key leaves the side at the value: a host whose ".." leads elsewhere.
    std::map<std::wstring, std::wstring> upLeadsTo;
    std::map<std::wstring, std::vector<FakeEntry>> dirs;
};

struct QueueItem {
    std::int32_t side = 0;   // source side, or 3 for a URL
    std::wstring name;       // file name or URL
    std::wstring sourceDir;  // source side's current directory when queued
    std::wstring destDir;    // other side's current directory when queued (the local one for a URL)
};

struct FakeCall {
    std::string method;
    // Each argument as "<form>:<value>": forms i16, i32, str; a leading '&' marks by reference.
    std::vector<std::wstring> args;
};

class FakeHost {
public:
    FakeHost();

    common::HostApiFactory Factory();

    void FailCall(const std::string& method, std::wstring description, int fromCallNumber = 1);
    std::vector<FakeCall> CallsTo(const std::string& method) const;
    std::vector<std::string> CallNames() const;
    int CountOf(const std::string& method) const;
    FakeTree& Side(std::int32_t side);

    FakeTree local;
    FakeTree remote;
    std::vector<QueueItem> queue;
    std::vector<std::vector<QueueItem>> transferred;  // each TransferQueue's queue, in order
    std::vector<FakeCall> calls;

    std::optional<std::wstring> createFailure;  // creation of "FTP.API" fails with this description
    bool alive = true;                          // false: every call fails as with a host that went away
    // Runs at the start of every call, after it is recorded: a test acts "while the host works".
    std::function<void(const std::string& method)> onCall;
    std::int32_t connectResult = 0;
    std::int32_t separateResult = 0;  // forced result of SeparateURLComponents when not 0
    std::int32_t nextListenerId = 7;
    std::set<std::int32_t> listeners;
    int created = 0;   // objects created
    int released = 0;  // objects released
    bool windowShown = false;
    bool exited = false;
    std::wstring connectedHost;

    struct Failure {
        std::wstring description;
        int fromCallNumber;
    };
    std::map<std::string, Failure> failures;
    std::map<std::string, int> callCounts;
};

}  // namespace fakes
