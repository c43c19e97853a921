// The in-memory host: each created object is one client connection onto the shared FakeHost state.
#include "FakeHost.h"

#include <algorithm>
#include <cwctype>
#include <sstream>

namespace fakes {

using common::HostError;

// Seeds an empty listing for the root, so HasDir("/") holds and ChDir to "/" succeeds even on a
// tree with nothing added.
FakeTree::FakeTree() {
    dirs[L"/"];
}

// The root is handled separately to avoid a double slash: Join("/", "a") gives "/a", and
// Join("/a", "b") gives "/a/b".
std::wstring FakeTree::Join(const std::wstring& dir, const std::wstring& name) {
    return dir == L"/" ? L"/" + name : dir + L"/" + name;
}

// Returns the text before the last slash; a slash at position 0, or none at all, yields the root.
// So Parent("/a/b") is "/a", Parent("/a") is "/" and Parent("a") is "/".
std::wstring FakeTree::Parent(const std::wstring& path) {
    const auto slash = path.rfind(L'/');
    return slash == 0 || slash == std::wstring::npos ? L"/" : path.substr(0, slash);
}

void FakeTree::AddDir(const std::wstring& path) {
    // The root and existing directories return early, so adding a directory twice never duplicates
    // its entry in the parent's listing.
    if (path == L"/" || dirs.count(path)) {
        return;
    }
    const auto parent = Parent(path);
    // Ancestors are made first by recursion, so AddDir("/a/b") on an empty tree appends "a" to "/"
    // before "b" to "/a", and listing order follows creation order.
    AddDir(parent);
    dirs[parent].push_back(FakeEntry{path.substr(path.rfind(L'/') + 1), 1, 0, L"2020-01-01 00:00:00"});
    // Registers the new directory's own empty listing, which is what makes HasDir true for it and
    // lets ChDir enter it.
    dirs[path];
}

void FakeTree::AddFile(const std::wstring& path, std::int64_t size, const std::wstring& date) {
    const auto parent = Parent(path);
    AddDir(parent);
    auto& list = dirs[parent];
    const auto name = path.substr(path.rfind(L'/') + 1);
    // Names are compared exactly, so the match is case-sensitive.
    auto it = std::find_if(list.begin(), list.end(), [&](const FakeEntry& e) { return e.name == name; });
    // An existing entry of that name only gets its size and date updated; it keeps its position
    // and its type, even when it is a directory.
    if (it != list.end()) {
        it->size = size;
        it->date = date;
        return;
    }
    list.push_back(FakeEntry{name, 0, size, date});
}

// No duplicate check and no listing is made for the new name, so a type-1 entry added here is
// listed but cannot be entered unless AddDir also creates it.
void FakeTree::AddEntry(const std::wstring& dir, FakeEntry entry) {
    AddDir(dir);
    dirs[dir].push_back(std::move(entry));
}

bool FakeTree::HasDir(const std::wstring& path) const {
    return dirs.count(path) != 0;
}

// Searches only the parent's stored entries, so neither the root nor the synthetic ".." is ever
// found; with duplicate names the first one wins.
const FakeEntry* FakeTree::Find(const std::wstring& path) const {
    auto it = dirs.find(Parent(path));
    if (it == dirs.end()) {
        return nullptr;
    }
    const auto name = path.substr(path.rfind(L'/') + 1);
    for (const auto& e : it->second) {
        if (e.name == name) {
            return &e;
        }
    }
    return nullptr;
}

// Returns a copy. A directory that was never added still yields just ".." below the root, or an
// empty list at the root.
std::vector<FakeEntry> FakeTree::Listing(const std::wstring& dir) const {
    std::vector<FakeEntry> out;
    if (listDotDot && dir != L"/") {
        out.push_back(FakeEntry{L"..", 1, 0, L"2020-01-01 00:00:00"});
    }
    auto it = dirs.find(dir);
    if (it != dirs.end()) {
        out.insert(out.end(), it->second.begin(), it->second.end());
    }
    return out;
}

namespace {

// I16 through RefStr build the "<form>:<value>" argument text recorded in each FakeCall.
std::wstring I16(std::int16_t v) {
    return L"i16:" + std::to_wstring(v);
}
std::wstring I32(std::int32_t v) {
    return L"i32:" + std::to_wstring(v);
}
std::wstring RefI32(std::int32_t v) {
    return L"&i32:" + std::to_wstring(v);
}
std::wstring Str(const std::wstring& v) {
    return L"str:" + v;
}
std::wstring RefStr(const std::wstring& v) {
    return L"&str:" + v;
}

// Parses six whole numbers out of "YYYY-MM-DD HH:MM:SS"; false when the text does not hold them.
bool ParseDate(const std::wstring& text, std::int32_t out[6]) {
    // Values are staged here and copied to out only after all six are read, so a failed parse
    // leaves the caller's array untouched.
    std::int32_t values[6];
    std::size_t pos = 0;
    for (int i = 0; i < 6; ++i) {
        // Any non-digit separates numbers: "2024-01-02 03:04:05" gives 2024, 1, 2, 3, 4, 5.
        while (pos < text.size() && !std::iswdigit(text[pos])) {
            ++pos;
        }
        // Text that runs out before the sixth number fails; for example "2024-01-02" alone returns
        // false.
        if (pos == text.size()) {
            return false;
        }
        std::int64_t v = 0;
        // Accumulation stops once the value reaches 100000000, so it stays within int32 range; any
        // further digits are read as the next number.
        while (pos < text.size() && std::iswdigit(text[pos]) && v < 100000000) {
            v = v * 10 + (text[pos++] - L'0');
        }
        values[i] = static_cast<std::int32_t>(v);
    }
    std::copy(values, values + 6, out);
    return true;
}

// Every method calls Enter first, and Enter may throw, so a failing call is still recorded and
// counted but changes no host state.
class FakeConnection final : public common::HostApi {
public:
    // created and released count constructions and destructions, so a test can check that each
    // connection was released.
    explicit FakeConnection(FakeHost& host) : host_(host) { ++host_.created; }
    ~FakeConnection() override { ++host_.released; }

    std::int32_t RegisterEventListener() override {
        Enter("RegisterEventListener", {});
        // Ids start at nextListenerId (7 by default) and increase by one per registration; they
        // are never reused.
        const auto id = host_.nextListenerId++;
        host_.listeners.insert(id);
        return id;
    }
    void UnregisterEventListener(std::int32_t id) override {
        Enter("UnregisterEventListener", {I32(id)});
        host_.listeners.erase(id);
    }
    std::int32_t ShowWindow(std::int16_t mode) override {
        Enter("ShowWindow", {I16(mode)});
        // Any nonzero mode counts as shown.
        host_.windowShown = mode != 0;
        return 0;
    }
    void ExitApp() override {
        Enter("ExitApp", {});
        host_.exited = true;
    }
    std::int32_t ConnectEx(std::wstring& hostName,
                           std::int32_t& port,
                           std::wstring& user,
                           std::wstring& password) override {
        Enter("ConnectEx", {RefStr(hostName), RefI32(port), RefStr(user), RefStr(password)});
        // Only a zero connectResult records the host name; the by-reference arguments are logged
        // but never changed.
        if (host_.connectResult == 0) {
            host_.connectedHost = hostName;
        }
        return host_.connectResult;
    }
    std::int32_t ChDir(std::int16_t side, std::wstring& path) override {
        Enter("ChDir", {I16(side), RefStr(path)});
        Change(side, path);
        // Always returns 0, even when Change leaves cwd unchanged, like a host that refuses
        // silently.
        return 0;
    }
    void ChDirRef(std::int32_t& side, std::wstring& name) override {
        // Logged under "ChDir" like the 16-bit form, so CallsTo("ChDir") sees all three variants;
        // ChDirUp logs ".." as a by-value string.
        Enter("ChDir", {RefI32(side), RefStr(name)});
        Change(side, name);
    }
    void ChDirUp(std::int32_t& side) override {
        Enter("ChDir", {RefI32(side), Str(L"..")});
        Change(side, L"..");
    }
    std::wstring GetCurrentDir(std::int32_t& side) override {
        Enter("GetCurrentDir", {RefI32(side)});
        // Side throws for any value other than local or remote.
        return host_.Side(side).cwd;
    }
    std::wstring GetCurrentDir16(std::int16_t side) override {
        Enter("GetCurrentDir", {I16(side)});
        return host_.Side(side).cwd;
    }
    void MakeDir(std::int32_t& side, std::wstring& name) override {
        Enter("MakeDir", {RefI32(side), RefStr(name)});
        auto& tree = host_.Side(side);
        const auto path = FakeTree::Join(tree.cwd, name);
        // A path listed in makeDirFails is skipped without error; an existing directory is left as
        // it is by AddDir.
        if (!tree.makeDirFails.count(path)) {
            tree.AddDir(path);
        }
    }
    std::int32_t GetDirItemCount(std::int32_t& side) override {
        Enter("GetDirItemCount", {RefI32(side)});
        auto& tree = host_.Side(side);
        // The count includes the synthetic "..", so index 0 below the root is "..".
        return static_cast<std::int32_t>(tree.Listing(tree.cwd).size());
    }
    std::int64_t GetDirItemNumber(std::int32_t& side, std::int32_t& index, std::int16_t selector) override {
        Enter("GetDirItem", {RefI32(side), RefI32(index), I16(selector)});
        // An out-of-range index throws from Item before the selector is checked.
        const auto entry = Item(side, index);
        if (selector == common::DirItemType) {
            return entry.type;
        }
        if (selector == common::DirItemSize) {
            return entry.size;
        }
        // Only the type and size selectors are numeric; name or date selectors throw "Type
        // mismatch".
        throw HostError(L"Type mismatch");
    }
    std::wstring GetDirItemText(std::int32_t& side, std::int32_t& index, std::int16_t selector) override {
        Enter("GetDirItem", {RefI32(side), RefI32(index), I16(selector)});
        const auto entry = Item(side, index);
        switch (selector) {
            case common::DirItemName:
                return entry.name;
            case common::DirItemDate:
                return entry.date;
            case common::DirItemType:
                return std::to_wstring(entry.type);
            case common::DirItemSize:
                return std::to_wstring(entry.size);
            default:
                throw HostError(L"Invalid selector");
        }
    }
    void GetDateComponents(std::wstring& date,
                           std::int32_t& year,
                           std::int32_t& month,
                           std::int32_t& day,
                           std::int32_t& hour,
                           std::int32_t& minute,
                           std::int32_t& second) override {
        Enter("GetDateComponents",
              {RefStr(date), RefI32(year), RefI32(month), RefI32(day), RefI32(hour), RefI32(minute), RefI32(second)});
        std::int32_t v[6];
        // When the date cannot be parsed, the six out-parameters keep their incoming values.
        if (ParseDate(date, v)) {
            year = v[0];
            month = v[1];
            day = v[2];
            hour = v[3];
            minute = v[4];
            second = v[5];
        }
    }
    std::int32_t ClearQueue() override {
        Enter("ClearQueue", {});
        // Empties only the pending queue; batches already in transferred remain.
        host_.queue.clear();
        return 0;
    }
    std::int32_t AddToQueue(std::int32_t& side,
                            const std::wstring& name,
                            std::int16_t reserved1,
                            std::int16_t reserved2) override {
        Enter("AddToQueue", {RefI32(side), Str(name), I16(reserved1), I16(reserved2)});
        // The destination is the opposite side. The source cwd is looked up through Side, so an
        // invalid side throws before anything is queued.
        const auto dest = side == common::SideLocal ? common::SideRemote : common::SideLocal;
        // Both directories are captured now, so a later ChDir does not alter queued items.
        host_.queue.push_back(QueueItem{side, name, host_.Side(side).cwd, host_.Side(dest).cwd});
        return 0;
    }
    std::int32_t AddUrlToQueue(std::int16_t side,
                               std::wstring& url,
                               std::int16_t reserved1,
                               std::int16_t reserved2) override {
        Enter("AddToQueue", {I16(side), RefStr(url), I16(reserved1), I16(reserved2)});
        // A URL item has an empty source directory and always takes the local cwd as its
        // destination; side is stored unchecked.
        host_.queue.push_back(QueueItem{side, url, L"", host_.local.cwd});
        return 0;
    }
    std::int32_t GetQueueItemCount() override {
        Enter("GetQueueItemCount", {});
        return static_cast<std::int32_t>(host_.queue.size());
    }
    void TransferQueue() override {
        Enter("TransferQueue", {});
        // The whole queue is snapshotted as one batch, so an empty queue still adds an empty
        // batch.
        host_.transferred.push_back(host_.queue);
        host_.queue.clear();
    }
    std::int32_t SeparateURLComponents(std::wstring& url,
                                       std::wstring& hostName,
                                       std::int32_t& port,
                                       std::wstring& user,
                                       std::wstring& password,
                                       std::wstring& directory,
                                       std::wstring& filename) override {
        Enter("SeparateURLComponents", {RefStr(url), RefStr(hostName), RefI32(port), RefStr(user), RefStr(password),
                                        RefStr(directory), RefStr(filename)});
        // A forced nonzero result is returned before any parsing, and no out-parameter is touched.
        if (host_.separateResult != 0) {
            return host_.separateResult;
        }
        const auto scheme = url.find(L"://");
        if (scheme == std::wstring::npos || scheme == 0) {
            // Returns 1 when "://" is missing or the scheme is empty, 2 when the port is
            // unreadable, and 3 when the host is empty.
            return 1;
        }
        const auto schemeName = url.substr(0, scheme);
        auto rest = url.substr(scheme + 3);
        const auto slash = rest.find(L'/');
        auto authority = rest.substr(0, slash);
        // Without a slash after the authority the path is "/", giving directory "/" and an empty
        // filename.
        const auto path = slash == std::wstring::npos ? L"/" : rest.substr(slash);
        // rfind lets credentials contain '@', and the first ':' splits user from password, so the
        // password may hold ':'. Both are written before the port and host checks, so they can
        // change even when 2 or 3 is returned.
        const auto at = authority.rfind(L'@');
        if (at != std::wstring::npos) {
            const auto credentials = authority.substr(0, at);
            const auto colon = credentials.find(L':');
            user = credentials.substr(0, colon);
            password = colon == std::wstring::npos ? L"" : credentials.substr(colon + 1);
            authority = authority.substr(at + 1);
        }
        const auto colon = authority.rfind(L':');
        if (colon != std::wstring::npos) {
            try {
                // stoi reads leading digits, so "h:21x" gives 21, while "h:" throws and returns 2.
                port = std::stoi(authority.substr(colon + 1));
            } catch (...) {
                return 2;
            }
            authority = authority.substr(0, colon);
        } else {
            // With no port given, http gets 80, https 443 and any other scheme 21.
            port = schemeName == L"http" ? 80 : schemeName == L"https" ? 443 : 21;
        }
        if (authority.empty()) {
            return 3;
        }
        hostName = authority;
        const auto last = path.rfind(L'/');
        directory = path.substr(0, last + 1);
        filename = path.substr(last + 1);
        return 0;
    }

private:
    // The order matters: record, count, onCall, the alive check, then the failure check, so onCall
    // can set alive to false or add a failure that hits this very call. n is this call's 1-based
    // count for the method.
    void Enter(const std::string& method, std::vector<std::wstring> args) {
        host_.calls.push_back(FakeCall{method, std::move(args)});
        const int n = ++host_.callCounts[method];
        if (host_.onCall) {
            host_.onCall(method);
        }
        if (!host_.alive) {
            throw HostError(L"The RPC server is unavailable.");
        }
        auto it = host_.failures.find(method);
        // fromCallNumber is an absolute count, as computed by FailCall.
        if (it != host_.failures.end() && n >= it->second.fromCallNumber) {
            throw HostError(it->second.description);
        }
    }

    void Change(std::int32_t side, const std::wstring& path) {
        auto& tree = host_.Side(side);
        std::wstring target;
        // upLeadsTo is consulted only for "..", and it wins over the tree structure.
        if (path == L".." && tree.upLeadsTo.count(tree.cwd)) {
            tree.cwd = tree.upLeadsTo.at(tree.cwd);
            return;
        }
        if (path == L"..") {
            target = FakeTree::Parent(tree.cwd);
        } else if (!path.empty() && path[0] == L'/') {
            // A trailing slash is stripped from absolute paths, so "/a/" becomes "/a" while "/"
            // stays the root.
            target = path.size() > 1 && path.back() == L'/' ? path.substr(0, path.size() - 1) : path;
        } else if (path.empty()) {
            return;
        } else {
            target = FakeTree::Join(tree.cwd, path);
        }
        // resolvesTo overrides both HasDir and unenterable, and its value is applied without
        // checking that it exists. A target that is missing or unenterable leaves cwd unchanged.
        if (const auto resolved = tree.resolvesTo.find(target); resolved != tree.resolvesTo.end()) {
            tree.cwd = resolved->second;
        } else if (tree.HasDir(target) && !tree.unenterable.count(target)) {
            tree.cwd = target;
        }
    }

    FakeEntry Item(std::int32_t side, std::int32_t index) {
        auto& tree = host_.Side(side);
        // Indexes the same listing GetDirItemCount counts, ".." included.
        const auto list = tree.Listing(tree.cwd);
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) {
            throw HostError(L"Index out of range");
        }
        return list[static_cast<std::size_t>(index)];
    }

    FakeHost& host_;
};

}  // namespace

FakeHost::FakeHost() = default;

common::HostApiFactory FakeHost::Factory() {
    // The lambda captures this, and connections hold a reference, so the FakeHost must outlive the
    // factory and every connection. createFailure is checked on each creation, and a failed
    // creation does not increase created.
    return [this]() -> std::unique_ptr<common::HostApi> {
        if (createFailure) {
            throw HostError(*createFailure);
        }
        return std::make_unique<FakeConnection>(*this);
    };
}

void FakeHost::FailCall(const std::string& method, std::wstring description, int fromCallNumber) {
    // Converts a relative number to an absolute one: after 3 calls, fromCallNumber 1 makes the 4th
    // and every later call fail. It replaces any earlier failure for that method.
    failures[method] = Failure{std::move(description), callCounts[method] + fromCallNumber};
}

std::vector<FakeCall> FakeHost::CallsTo(const std::string& method) const {
    std::vector<FakeCall> out;
    for (const auto& c : calls) {
        if (c.method == method) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::string> FakeHost::CallNames() const {
    std::vector<std::string> out;
    for (const auto& c : calls) {
        out.push_back(c.method);
    }
    return out;
}

// Failed calls count too; a method never called gives 0.
int FakeHost::CountOf(const std::string& method) const {
    auto it = callCounts.find(method);
    return it == callCounts.end() ? 0 : it->second;
}

// Only SideLocal and SideRemote map to a tree; any other value throws HostError naming the number.
FakeTree& FakeHost::Side(std::int32_t side) {
    if (side == common::SideLocal) {
        return local;
    }
    if (side == common::SideRemote) {
        return remote;
    }
    throw HostError(L"Invalid side " + std::to_wstring(side));
}

}  // namespace fakes
