// Reading one destination level from the host, once, for the decisions on all files of that level.
#include "DestinationListing.h"

#include <utility>

#include "MirrorRules.h"

namespace twinnel {

DestinationListing::DestinationListing(std::function<common::HostApi&()> host, std::int32_t side)
    : host_(std::move(host)), side_(side) {}

// The next Find reads the whole level again. Pointers returned by earlier Find calls point into
// the cleared files_ and must not be used after this.
void DestinationListing::Invalidate() {
    read_ = false;
    files_.clear();
    firstByName_.clear();
}

// Reads the count, then each entry's type and name by index. Only files are kept, each with its
// host index so that its size and date can be asked for later.
void DestinationListing::Read() {
    Invalidate();
    std::int32_t side = side_;
    const std::int32_t count = host_().GetDirItemCount(side);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = i;
        if (common::ToInt32(host_().GetDirItemNumber(side, index, common::DirItemType)) != 0) {
            continue;  // a directory never matches a file
        }
        const std::wstring name = host_().GetDirItemText(side, index, common::DirItemName);
        // emplace leaves an existing key alone. For "a.txt" and "A.TXT" the map keeps the index of
        // whichever was listed first, and both stay in files_.
        firstByName_.emplace(UpperName(name), files_.size());  // the first of names that differ in case wins
        files_.push_back(FileEntry{i, std::nullopt, std::nullopt});
    }
    read_ = true;
}

// The level is read on first use, so a listing that is never searched never costs a host call.
DestinationListing::FileEntry* DestinationListing::Find(const std::wstring& name) {
    if (!read_) {
        Read();
    }
    const auto it = firstByName_.find(UpperName(name));
    // The pointer stays valid until the next Invalidate.
    return it == firstByName_.end() ? nullptr : &files_[it->second];
}

std::int64_t DestinationListing::Size(FileEntry& entry) {
    // The host is asked once per entry. If the call throws, size stays empty and the next call
    // asks again.
    if (!entry.size) {
        std::int32_t side = side_;
        std::int32_t index = entry.index;
        entry.size = host_().GetDirItemNumber(side, index, common::DirItemSize);
    }
    return *entry.size;
}

const std::wstring& DestinationListing::DateText(FileEntry& entry) {
    if (!entry.dateText) {
        std::int32_t side = side_;
        std::int32_t index = entry.index;
        entry.dateText = host_().GetDirItemText(side, index, common::DirItemDate);
    }
    return *entry.dateText;
}

}  // namespace twinnel
