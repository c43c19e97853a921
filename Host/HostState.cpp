// The host's sides, queue and transfers; see HostState.h.
#include "HostState.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <new>

#include "ComHelpers.h"
#include "EntryName.h"
#include "Unique.h"
#include "UrlParts.h"

namespace host {
namespace {

using common::win::UniqueFile;

std::wstring JoinLocal(const std::wstring& dir, const std::wstring& name) {
    if (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/')) {
        return dir + name;
    }
    return dir + L"\\" + name;
}

std::wstring JoinRemote(const std::wstring& dir, const std::wstring& name) {
    if (!dir.empty() && dir.back() == L'/') {
        return dir + name;
    }
    return dir + L"/" + name;
}

// The longest path Windows can name at all (with the \\?\ form).
constexpr size_t kMaxLongPath = 32000;

// Local paths may be longer than MAX_PATH (a deep tree, a server's looping link): sized buffers only.
std::wstring FullPath(const std::wstring& path) {
    if (path.size() > kMaxLongPath) {
        return std::wstring();
    }
    std::wstring buffer(path.size() + MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 3; ++attempt) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) {
            return std::wstring();
        }
        if (n < buffer.size()) {
            buffer.resize(n);
            return buffer;
        }
        buffer.resize(n + 1);
    }
    return std::wstring();
}

// The form a file function is handed: a long full path needs \\?\ to get past MAX_PATH on Windows.
// Only full paths from FullPath come here, so nothing is left for the prefix's missing normalisation.
std::wstring Win32Path(const std::wstring& path) {
    if (path.size() < MAX_PATH - 12 || path.compare(0, 4, L"\\\\?\\") == 0) {
        return path;
    }
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        return L"\\\\?\\" + path;
    }
    if (path.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + path.substr(2);
    }
    return path;
}

// A current directory never ends in a separator unless it is a root ("C:\"): GetFullPathName keeps one
// after a name made only of dots and spaces, and the next ".." then went one level too far.
std::wstring WithoutTrailingSeparator(std::wstring dir) {
    while (dir.size() > 3 && (dir.back() == L'\\' || dir.back() == L'/')) {
        dir.pop_back();
    }
    return dir;
}

// A relative path a client may enter: its parts are ".." or names that stay inside their directory.
bool IsSafeRelativePath(const std::wstring& path, const wchar_t* separators) {
    bool any = false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::wstring::npos) {
            end = path.size();
        }
        const std::wstring_view part(path.data() + start, end - start);
        if (!part.empty()) {
            if (part != L".." && !common::IsSafeEntryName(part)) {
                return false;
            }
            any = true;
        }
        start = end + 1;
    }
    return any;
}

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(Win32Path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsLocalRoot(const std::wstring& dir) {
    return FullPath(JoinLocal(dir, L"..")) == FullPath(dir);
}

// A name for an upload in progress, beside its target: short and of fixed length, so that a server takes
// it whatever the target is called, and plain about what it is to a person who finds one after a crash.
std::wstring TemporaryRemoteName() {
    static unsigned counter = 0;
    wchar_t text[40];
    std::swprintf(text, std::size(text), L".upload-%08X.part",
                  static_cast<unsigned>(GetTickCount64() * 2654435761u + GetCurrentProcessId() * 40503u + ++counter));
    return text;
}

DateTime ToDateTime(const FILETIME& ft) {
    SYSTEMTIME st{};
    FileTimeToSystemTime(&ft, &st);
    return DateTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}

bool ToFileTime(const DateTime& t, FILETIME& ft) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.year);
    st.wMonth = static_cast<WORD>(t.month);
    st.wDay = static_cast<WORD>(t.day);
    st.wHour = static_cast<WORD>(t.hour);
    st.wMinute = static_cast<WORD>(t.minute);
    st.wSecond = static_cast<WORD>(t.second);
    return SystemTimeToFileTime(&st, &ft) != 0;
}

std::wstring LastErrorText() {
    return common::win::Win32ErrorText(GetLastError());
}

Listing ListLocal(const std::wstring& dir) {
    Listing listing;
    if (!IsLocalRoot(dir)) {
        DirEntry up{L"..", kTypeDirectory, 0, L""};
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExW(Win32Path(FullPath(JoinLocal(dir, L".."))).c_str(), GetFileExInfoStandard, &data)) {
            up.date = FormatDate(ToDateTime(data.ftLastWriteTime));
        }
        listing.push_back(up);
    }
    WIN32_FIND_DATAW found;
    const common::win::UniqueFindHandle find(FindFirstFileW(Win32Path(JoinLocal(dir, L"*")).c_str(), &found));
    if (!find) {
        return listing;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        DirEntry entry;
        entry.name = name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            entry.type = kTypeOther;
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            entry.type = kTypeDirectory;
        } else {
            entry.type = kTypeFile;
            entry.size = (static_cast<std::int64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
        entry.date = FormatDate(ToDateTime(found.ftLastWriteTime));
        listing.push_back(std::move(entry));
    } while (FindNextFileW(find.get(), &found));
    return listing;
}

}  // namespace

const wchar_t* DirectionText(Direction d) {
    switch (d) {
        case Direction::Upload:
            return L"upload";
        case Direction::Download:
            return L"download";
        case Direction::UrlDownload:
            return L"link download";
    }
    return L"";
}

std::wstring DescribeSource(const QueueItem& item) {
    switch (item.direction) {
        case Direction::Upload:
            return JoinLocal(item.localDir, item.name);
        case Direction::Download:
            return JoinRemote(item.remoteDir, item.name);
        case Direction::UrlDownload:
            return ShowLink(item.url);
    }
    return std::wstring();
}

std::wstring DescribeDestination(const QueueItem& item) {
    return item.direction == Direction::Upload ? JoinRemote(item.remoteDir, item.name)
                                               : JoinLocal(item.localDir, item.name);
}

HostState::HostState(SharedState& shared)
    : view_(shared.view), queue_(shared.queue), listeners_(shared.listeners), nextListener_(shared.nextListener) {
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(std::size(buffer)), buffer);
    localDir_ = n && n < std::size(buffer) ? std::wstring(buffer, n) : L"C:\\";
}

HostState::~HostState() = default;

std::int32_t HostState::RegisterEventListener() {
    while (listeners_.count(nextListener_) || nextListener_ <= 0) {
        nextListener_ = nextListener_ <= 0 ? 1 : nextListener_ + 1;
    }
    listeners_.insert(nextListener_);
    return nextListener_++;
}

void HostState::UnregisterEventListener(std::int32_t id) {
    listeners_.erase(id);
}

std::int32_t HostState::ConnectEx(const std::wstring& host,
                                  std::int32_t port,
                                  const std::wstring& user,
                                  const std::wstring& password) {
    std::unique_ptr<FtpSession> session;
    std::wstring why;
    const ConnectResult result = FtpSession::Open(host, port, user, password, session, why);
    if (result != ConnectResult::Ok) {
        view_.Log(L"Connect to " + host + L":" + std::to_wstring(port) + L" as " + user + L" failed: " + why);
        return static_cast<std::int32_t>(result);
    }
    std::wstring dir;
    try {
        dir = session->Pwd();
    } catch (const HostFailure& failure) {
        view_.Log(L"Connect to " + host + L" failed: " + failure.Text());
        return static_cast<std::int32_t>(ConnectResult::ProtocolError);
    }
    session_ = std::move(session);
    remoteDir_ = dir;
    remoteCache_.clear();
    host_ = host;
    port_ = port;
    user_ = user;
    password_ = password;
    view_.Log(L"Connected to " + host + L":" + std::to_wstring(port) + L" as " + user + L", in " + dir);
    return 0;
}

void HostState::CheckSide(std::int32_t side) const {
    if (side != kSideLocal && side != kSideRemote) {
        throw HostFailure(L"Unknown side " + std::to_wstring(side));
    }
}

FtpSession& HostState::Session() {
    if (!session_) {
        throw HostFailure(L"Not connected to a server");
    }
    if (!session_->Alive()) {
        // Servers drop idle connections; come back to where the client stood.
        std::unique_ptr<FtpSession> fresh;
        std::wstring why;
        if (FtpSession::Open(host_, port_, user_, password_, fresh, why) != ConnectResult::Ok ||
            !fresh->Cwd(remoteDir_)) {
            throw HostFailure(L"Connection to the server was lost");
        }
        view_.Log(L"Reconnected to " + host_);
        session_ = std::move(fresh);
    }
    return *session_;
}

void HostState::ChDir(std::int32_t side, const std::wstring& path) {
    CheckSide(side);
    if (path.empty()) {
        return;
    }
    if (side == kSideLocal) {
        const bool absolute = (path.size() >= 2 && path[1] == L':') || path[0] == L'\\' || path[0] == L'/';
        // Whatever a client sends, a relative name never leads anywhere but into a subdirectory or up.
        if (!absolute && !IsSafeRelativePath(path, L"\\/")) {
            view_.Log(L"Local: refused to enter " + path + L" from " + localDir_ + L": not a safe name");
            return;
        }
        // "D:" alone would mean the process's own directory on D:, which no client means.
        const std::wstring spelled = path.size() == 2 && path[1] == L':' ? path + L"\\" : path;
        const std::wstring target = WithoutTrailingSeparator(FullPath(absolute ? spelled : JoinLocal(localDir_, path)));
        if (target.empty() || !IsDirectory(target)) {
            view_.Log(L"Local: cannot enter " + path + L" from " + localDir_);
            return;
        }
        localDir_ = target;
        return;
    }
    if (path[0] != L'/' && !IsSafeRelativePath(path, L"/")) {
        view_.Log(L"Remote: refused to enter " + path + L" from " + remoteDir_ + L": not a safe name");
        return;
    }
    const bool entered = IsSafeCommandText(path) && Remote([&](FtpSession& session) {
                             if (!session.Cwd(path)) {
                                 return false;
                             }
                             remoteDir_ = session.Pwd();
                             return true;
                         });
    if (!entered) {
        view_.Log(L"Remote: cannot enter " + path + L" from " + remoteDir_);
    }
}

std::wstring HostState::GetCurrentDir(std::int32_t side) {
    CheckSide(side);
    if (side == kSideRemote) {
        Session();
        return remoteDir_;
    }
    return localDir_;
}

void HostState::MakeDir(std::int32_t side, const std::wstring& name) {
    CheckSide(side);
    if (!common::IsSafeEntryName(name)) {
        view_.Log(std::wstring(side == kSideLocal ? L"Local" : L"Remote") + L": refused to make directory " + name +
                  L": not a safe name");
        return;
    }
    if (side == kSideLocal) {
        if (!CreateDirectoryW(Win32Path(JoinLocal(localDir_, name)).c_str(), nullptr)) {
            view_.Log(L"Local: cannot make directory " + name + L" in " + localDir_ + L": " + LastErrorText());
        }
        localCache_.erase(localDir_);
        return;
    }
    Session();
    if (!IsSafeCommandText(name) || !Remote([&](FtpSession& session) { return session.Mkd(name); })) {
        view_.Log(L"Remote: cannot make directory " + name + L" in " + remoteDir_);
    }
    remoteCache_.erase(remoteDir_);
}

const Listing& HostState::CurrentListing(std::int32_t side) {
    CheckSide(side);
    if (side == kSideLocal) {
        auto found = localCache_.find(localDir_);
        if (found == localCache_.end()) {
            found = localCache_.emplace(localDir_, ListLocal(localDir_)).first;
        }
        return found->second;
    }
    Session();
    auto found = remoteCache_.find(remoteDir_);
    if (found == remoteCache_.end()) {
        Listing listing;
        if (remoteDir_ != L"/") {
            listing.push_back(DirEntry{L"..", kTypeDirectory, 0, L""});
        }
        Listing entries = Remote([this](FtpSession& session) {
            return session.List([this](const std::wstring& line) { view_.Log(line); });
        });
        listing.insert(listing.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
        found = remoteCache_.emplace(remoteDir_, std::move(listing)).first;
    }
    return found->second;
}

std::int32_t HostState::GetDirItemCount(std::int32_t side) {
    return static_cast<std::int32_t>(CurrentListing(side).size());
}

const DirEntry& HostState::GetDirItem(std::int32_t side, std::int32_t index) {
    const Listing& listing = CurrentListing(side);
    if (index < 0 || static_cast<size_t>(index) >= listing.size()) {
        throw HostFailure(L"Index out of range");
    }
    return listing[static_cast<size_t>(index)];
}

bool HostState::Covers(const QueueItem& item) const noexcept {
    return !item.owner || item.owner.get() == this || !item.owner->attached_;
}

void HostState::RemoveCovered() {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), [this](const QueueItem& item) { return Covers(item); }),
                 queue_.end());
    view_.QueueCleared();
    for (const QueueItem& item : queue_) {
        view_.QueueAdded(item);
    }
}

std::int32_t HostState::GetQueueItemCount() const {
    return static_cast<std::int32_t>(
        std::count_if(queue_.begin(), queue_.end(), [this](const QueueItem& item) { return Covers(item); }));
}

void HostState::ClearQueue() {
    RemoveCovered();
}

void HostState::AddToQueue(std::int32_t side, const std::wstring& name) {
    QueueItem item;
    if (side == kSideUrl) {
        // Text of several lines is several links (a drop of two), never one to be queued as a whole.
        const std::optional<std::wstring> link = OneLink(name);
        if (!link) {
            throw HostFailure(L"The link holds a line break: only one link can be queued at a time");
        }
        UrlParts url;
        if (!ParseUrl(*link, url) || url.scheme != L"ftp") {
            throw HostFailure(L"Not an ftp:// link: " + ShowLink(*link));
        }
        if (!IsSafeFileName(url.filename)) {
            throw HostFailure(L"Unsafe file name: " + ShowLink(url.filename));
        }
        item.direction = Direction::UrlDownload;
        item.name = url.filename;
        item.url = *link;
        item.localDir = localDir_;
    } else {
        CheckSide(side);
        if (!IsSafeFileName(name)) {
            throw HostFailure(L"Unsafe file name: " + name);
        }
        Session();
        item.direction = side == kSideLocal ? Direction::Upload : Direction::Download;
        item.name = name;
        item.localDir = localDir_;
        item.remoteDir = remoteDir_;
    }
    item.state = L"queued";
    item.owner = shared_from_this();
    queue_.push_back(std::move(item));
    view_.QueueAdded(queue_.back());
}

void HostState::TransferQueue() {
    const std::size_t total = static_cast<std::size_t>(GetQueueItemCount());
    view_.Log(L"Transferring " + std::to_wstring(total) + L" queued file(s)");
    std::size_t failed = 0;
    std::wstring firstFailure;
    // A Windows disk does not tell names apart by letter case: a second download whose name differs from
    // an earlier one of this run only in case would overwrite it.
    std::map<std::wstring, std::wstring> downloaded;  // upper-cased local path -> the name that arrived there
    for (std::size_t index = 0; index < queue_.size(); ++index) {
        QueueItem& item = queue_[index];
        if (!Covers(item)) {
            continue;
        }
        // On the connection of the client that queued it, wherever this one stands now.
        HostState& owner = item.owner ? *item.owner : *this;
        std::wstring key;
        if (item.direction != Direction::Upload) {
            key = JoinLocal(item.localDir, item.name);
            CharUpperBuffW(key.data(), static_cast<DWORD>(key.size()));
        }
        try {
            const auto earlier = key.empty() ? downloaded.end() : downloaded.find(key);
            if (earlier != downloaded.end() && earlier->second != item.name) {
                throw HostFailure(L"skipped: " + earlier->second +
                                  L" arrived here just before, and Windows does not tell names apart by letter case");
            }
            switch (item.direction) {
                case Direction::Upload:
                    owner.Upload(item);
                    break;
                case Direction::Download:
                    owner.Download(item);
                    break;
                case Direction::UrlDownload:
                    owner.DownloadUrl(item);
                    break;
            }
            item.state = L"done";
            if (!key.empty()) {
                downloaded.emplace(key, item.name);
            }
        } catch (const HostFailure& failure) {
            item.state = L"failed: " + failure.Text();
        } catch (const std::bad_alloc&) {
            item.state = L"failed: out of memory";
        } catch (const std::exception&) {
            item.state = L"failed: internal error";
        }
        if (item.state != L"done" && failed++ == 0) {
            firstFailure = item.name + L": " + item.state.substr(std::size(L"failed: ") - 1);
        }
        // A server's reply may quote the path of a link, and a "path" may hold a second link's password.
        view_.Log(std::wstring(DirectionText(item.direction)) + L" " + DescribeSource(item) + L" -> " +
                  DescribeDestination(item) + L": " + ShowLink(item.state));
        view_.QueueItemChanged(index, item);
    }
    RemoveCovered();
    // The whole queue has run; one error then tells the client that not all of it arrived.
    if (failed > 0) {
        const std::wstring text = std::to_wstring(failed) + L" of " + std::to_wstring(total) +
                                  L" transfers failed. First: " + ShowLink(firstFailure);
        view_.Log(text);
        throw HostFailure(text);
    }
}

void HostState::Upload(const QueueItem& item) {
    // The data goes to a temporary name beside the target and takes the target's name only when complete:
    // a broken upload leaves the old copy in place, never a truncated one.
    const std::wstring target = JoinRemote(item.remoteDir, item.name);
    const std::wstring temp = JoinRemote(item.remoteDir, TemporaryRemoteName());
    remoteCache_.erase(item.remoteDir);
    Remote([&](FtpSession& session) {
        auto openLocal = [&](UniqueFile& file) {
            file.reset(CreateFileW(Win32Path(JoinLocal(item.localDir, item.name)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
            if (!file) {
                throw HostFailure(L"cannot open " + item.name + L": " + LastErrorText());
            }
        };
        UniqueFile file;
        openLocal(file);
        FILETIME written{};
        GetFileTime(file.get(), nullptr, nullptr, &written);
        try {
            session.Store(temp, file.get());
        } catch (const HostFailure&) {
            if (session.Alive()) {
                session.Delete(temp);
            }
            throw;
        }
        using Result = FtpSession::RenameResult;
        Result renamed = session.Rename(temp, target);
        if (renamed == Result::TargetRefused && session.Delete(target)) {
            // Some servers rename only onto a free name. The old copy then goes first, and for a moment
            // the name holds nothing; the log says so.
            view_.Log(L"Remote: the server would not rename over " + target +
                      L", so the old copy was deleted to make way for the new one");
            renamed = session.Rename(temp, target);
            if (renamed != Result::Done) {
                // The old copy is gone: the new one stays, whole, under its temporary name.
                throw HostFailure(L"the old copy was deleted, but the server would not rename " + temp + L" to " +
                                  item.name + L" (the new copy stays there): " + session.LastReply());
            }
        }
        if (renamed == Result::NotOffered) {
            // A server without RNFR leaves no way but the old one: straight to the name.
            session.Delete(temp);
            view_.Log(L"Remote: the server cannot rename, so " + target + L" was uploaded under its own name");
            openLocal(file);
            session.Store(target, file.get());
            renamed = Result::Done;
        }
        if (renamed != Result::Done) {
            const std::wstring refused = session.LastReply();
            session.Delete(temp);
            throw HostFailure(L"the server would not give the uploaded file its name: " + refused);
        }
        session.SetModificationTime(target, ToDateTime(written));
    });
}

void HostState::ReceiveInto(FtpSession& session,
                            const std::wstring& remotePath,
                            const std::wstring& localDir,
                            const std::wstring& name) {
    const std::wstring problem = WindowsNameProblem(name);
    if (!problem.empty()) {
        throw HostFailure(L"cannot save " + name + L" here: " + problem);
    }
    const std::wstring finalPath = JoinLocal(localDir, name);
    if (finalPath.size() > kMaxLongPath) {
        throw HostFailure(L"cannot save " + name + L": the local path is longer than Windows allows");
    }
    // The data lands under a temporary name in the target folder and takes the final name only when
    // complete, so a broken transfer never leaves a truncated file that looks like the real one. The
    // name is made here rather than by GetTempFileName, which takes no path longer than MAX_PATH.
    std::wstring temp;
    UniqueFile file;
    for (unsigned attempt = 0; attempt < 64 && !file; ++attempt) {
        wchar_t unique[16];
        std::swprintf(unique, std::size(unique), L"ftp%04X.tmp",
                      static_cast<unsigned>((GetTickCount64() + GetCurrentProcessId() * 31 + attempt * 7919) & 0xffff));
        temp = JoinLocal(localDir, unique);
        file.reset(CreateFileW(Win32Path(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
        if (!file && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw HostFailure(L"cannot write in " + localDir + L": " + LastErrorText());
        }
    }
    if (!file) {
        throw HostFailure(L"cannot write in " + localDir + L": no free temporary name");
    }
    localCache_.erase(localDir);
    bool renamed = false;
    try {
        session.Retrieve(remotePath, file.get());
        FILETIME ft;
        const auto modified = session.ModificationTime(remotePath);
        if (modified && ToFileTime(*modified, ft)) {
            SetFileTime(file.get(), nullptr, nullptr, &ft);
        }
        file.reset();
        if (!MoveFileExW(Win32Path(temp).c_str(), Win32Path(finalPath).c_str(), MOVEFILE_REPLACE_EXISTING)) {
            throw HostFailure(L"cannot replace " + name + L": " + LastErrorText());
        }
        renamed = true;
    } catch (...) {
        if (!renamed) {
            file.reset();
            DeleteFileW(Win32Path(temp).c_str());
        }
        throw;
    }
}

void HostState::Download(const QueueItem& item) {
    Remote([&](FtpSession& session) {
        ReceiveInto(session, JoinRemote(item.remoteDir, item.name), item.localDir, item.name);
    });
}

void HostState::DownloadUrl(const QueueItem& item) {
    UrlParts url;
    if (!ParseUrl(item.url, url)) {
        throw HostFailure(L"not a link");
    }
    std::unique_ptr<FtpSession> session;
    std::wstring why;
    const std::wstring user = url.hasUser ? url.user : L"anonymous";
    const std::wstring password = url.hasUser ? url.password : L"anonymous@";
    if (FtpSession::Open(url.host, url.port, user, password, session, why) != ConnectResult::Ok) {
        throw HostFailure(why);
    }
    ReceiveInto(*session, JoinRemote(url.directory, url.filename), item.localDir, item.name);
}

}  // namespace host
