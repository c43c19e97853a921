// What one automation object works on: its local and FTP side with their current directories, connection
// and listing caches, and its share of the transfer queue that all clients of the process have in common.
// Two programs attached at once must not move each other's directories, queue or connection. Methods
// throw HostFailure with the text a user sees; the automation layer turns that into DISP_E_EXCEPTION.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "FtpClient.h"
#include "Listing.h"

namespace host {

inline constexpr std::int32_t kSideLocal = 0;
inline constexpr std::int32_t kSideRemote = 1;
inline constexpr std::int32_t kSideUrl = 3;

enum class Direction { Upload, Download, UrlDownload };
// "upload", "download" or "link download": how the window and the log name a queue item's direction.
const wchar_t* DirectionText(Direction d);

class HostState;

struct QueueItem {
    Direction direction = Direction::Upload;
    std::wstring name;       // file name (for a URL download: the safe last segment of the link)
    std::wstring localDir;   // captured when queued
    std::wstring remoteDir;  // captured when queued; unused for URL downloads
    std::wstring url;        // URL downloads only; holds the password, so never shown as it is
    std::wstring state;      // "queued", "done" or "failed: ..."
    // The client that queued it: its connection carries the transfer, whoever runs the queue.
    std::shared_ptr<HostState> owner;
};

// What the host's window shows. Texts handed here never hold a password.
class HostView {
public:
    virtual ~HostView() = default;
    virtual void Log(const std::wstring& line) = 0;
    // The queue is told change by change, not shown whole each time: redrawing every line on each of a
    // few thousand additions and state changes made a long queue cost time quadratic in its length.
    virtual void QueueCleared() = 0;
    virtual void QueueAdded(const QueueItem& item) = 0;
    virtual void QueueItemChanged(std::size_t index, const QueueItem& item) = 0;
};

// Source and destination texts of a queue item for display, passwords masked.
std::wstring DescribeSource(const QueueItem& item);
std::wstring DescribeDestination(const QueueItem& item);

// What every client of the process has in common: the window, the one queue it shows and the listener ids.
struct SharedState {
    explicit SharedState(HostView& view) : view(view) {}
    HostView& view;
    std::vector<QueueItem> queue;
    std::set<std::int32_t> listeners;
    std::int32_t nextListener = 1;
};

// One per automation object, kept alive by the items it queued. An object's queue is the items it queued
// itself plus those left by objects already released (a program that queued links, closed and came back
// finds them); GetQueueItemCount counts, ClearQueue removes and TransferQueue runs exactly these, never
// what another attached client queued.
class HostState : public std::enable_shared_from_this<HostState> {
public:
    explicit HostState(SharedState& shared);
    ~HostState();
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // The automation object went away: its queued items are anyone's now.
    void Detach() noexcept { attached_ = false; }

    std::int32_t RegisterEventListener();
    void UnregisterEventListener(std::int32_t id);

    // 0 on success, else a ConnectResult code; a failure keeps the previous connection.
    std::int32_t ConnectEx(const std::wstring& host,
                           std::int32_t port,
                           const std::wstring& user,
                           const std::wstring& password);
    void ChDir(std::int32_t side, const std::wstring& path);
    std::wstring GetCurrentDir(std::int32_t side);
    void MakeDir(std::int32_t side, const std::wstring& name);
    std::int32_t GetDirItemCount(std::int32_t side);
    const DirEntry& GetDirItem(std::int32_t side, std::int32_t index);

    void ClearQueue();
    void AddToQueue(std::int32_t side, const std::wstring& name);
    std::int32_t GetQueueItemCount() const;
    void TransferQueue();

private:
    // Whether the item belongs to this object's queue (see above).
    bool Covers(const QueueItem& item) const noexcept;
    // Removes this object's items from the queue and shows what is left.
    void RemoveCovered();
    void CheckSide(std::int32_t side) const;
    FtpSession& Session();
    // Runs one remote operation; when it failed because the server had dropped the connection (idle
    // servers do), connects again, returns to the current directory and runs it once more.
    template <typename Operation>
    auto Remote(Operation&& operation) {
        try {
            return operation(Session());
        } catch (const HostFailure&) {
            if (!session_ || session_->Alive()) {
                throw;
            }
        }
        return operation(Session());
    }
    const Listing& CurrentListing(std::int32_t side);
    void Upload(const QueueItem& item);
    void Download(const QueueItem& item);
    void DownloadUrl(const QueueItem& item);
    void ReceiveInto(FtpSession& session,
                     const std::wstring& remotePath,
                     const std::wstring& localDir,
                     const std::wstring& name);

    HostView& view_;
    std::wstring localDir_;
    std::wstring remoteDir_;
    std::unique_ptr<FtpSession> session_;
    // Kept for a silent reconnect when the server dropped an idle connection.
    std::wstring host_, user_, password_;
    std::int32_t port_ = 0;
    // A directory's listing stays as first read until the host itself changes that directory (MakeDir, a
    // transfer into it) or connects anew: a client walking a tree by index finds the same entry at the
    // same index however often it comes back, and does not make the host list again each time.
    std::map<std::wstring, Listing> localCache_;
    std::map<std::wstring, Listing> remoteCache_;
    std::vector<QueueItem>& queue_;
    std::set<std::int32_t>& listeners_;
    std::int32_t& nextListener_;
    bool attached_ = true;
};

}  // namespace host
