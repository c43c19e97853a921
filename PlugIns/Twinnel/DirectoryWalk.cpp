// The directory walk: one level per call, entering (and, on the destination, creating) a subdirectory,
// listing the source level and handing its files to the decision and its subdirectories to nested calls.
#include <utility>
#include <vector>

#include "DestinationListing.h"
#include "MirrorRules.h"
#include "frmMain.h"

namespace twinnel {

namespace {

std::int32_t OtherSide(std::int32_t side) {
    return side == common::SideLocal ? common::SideRemote : common::SideLocal;
}

}  // namespace

void DestinationListing::Invalidate() {
    read_ = false;
    files_.clear();
    firstByName_.clear();
}

void DestinationListing::Read(common::HostApi& host, std::int32_t side) {
    Invalidate();
    const std::int32_t count = host.GetDirItemCount(side);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = i;
        if (common::ToInt32(host.GetDirItemNumber(side, index, common::DirItemType)) != 0) {
            continue;  // a directory never matches a file
        }
        const std::wstring name = host.GetDirItemText(side, index, common::DirItemName);
        firstByName_.emplace(UpperName(name), files_.size());  // the first of names that differ in case wins
        files_.push_back(FileEntry{i, std::nullopt, std::nullopt});
    }
    read_ = true;
}

DestinationListing::FileEntry* DestinationListing::Find(common::HostApi& host,
                                                        std::int32_t side,
                                                        const std::wstring& name) {
    if (!read_) {
        Read(host, side);
    }
    const auto it = firstByName_.find(UpperName(name));
    return it == firstByName_.end() ? nullptr : &files_[it->second];
}

std::int64_t DestinationListing::Size(common::HostApi& host, std::int32_t side, FileEntry& entry) {
    if (!entry.size) {
        std::int32_t index = entry.index;
        entry.size = host.GetDirItemNumber(side, index, common::DirItemSize);
    }
    return *entry.size;
}

const std::wstring& DestinationListing::DateText(common::HostApi& host, std::int32_t side, FileEntry& entry) {
    if (!entry.dateText) {
        std::int32_t index = entry.index;
        entry.dateText = host.GetDirItemText(side, index, common::DirItemDate);
    }
    return *entry.dateText;
}

bool frmMain::CopyAllFilesInDir(std::int32_t Src, const std::wstring& ChDirTo, bool Recursive) {
    std::int32_t src = Src;
    std::int32_t dest = OtherSide(Src);
    bool entered = false;

    if (!ChDirTo.empty() && Recursive) {
        LogMsg(L"Source: CD to " + ChDirTo);
        // The name goes by reference: each call gets its own copy, whatever the host does with it.
        const auto enter = [&](std::int32_t& side) {
            std::wstring name = ChDirTo;
            Host().ChDirRef(side, name);
        };
        const std::wstring previousSource = Host().GetCurrentDir(src);
        enter(src);
        // A source directory that cannot be entered would have its parent's files decided against the new
        // destination directory: skip it before anything is made on the destination.
        const std::wstring nowSource = Host().GetCurrentDir(src);
        if (nowSource == previousSource) {
            LogMsg(L"Source: Cannot enter directory " + ChDirTo + L", skipped");
            return false;
        }

        const std::wstring previous = Host().GetCurrentDir(dest);
        enter(dest);
        if (Host().GetCurrentDir(dest) == previous) {
            LogMsg(L"Dest: Directory " + ChDirTo + L" does not exits");
            if (destListing_) {
                destListing_->Invalidate();
            }
            std::wstring name = ChDirTo;
            Host().MakeDir(dest, name);
            enter(dest);
            if (Host().GetCurrentDir(dest) == previous) {
                LogMsg(L"Dest: Directory creation failed");
                view_.ShowMessage(L"Failed to create directory '" + ChDirTo + L"' on '" + previous + L"'");
                // Only the source side moved: bring it back alone, so the caller's level stays in step.
                Host().ChDirUp(src);
                LogMsg(L"CD ..");
                return false;
            }
            LogMsg(L"Dest: New directory created OK");
        }
        entered = true;
    }

    // Listing pass: the whole level is read before anything in it is processed.
    std::vector<FileClass> entries;
    const std::int32_t count = Host().GetDirItemCount(src);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = i;
        const std::int32_t type = common::ToInt32(Host().GetDirItemNumber(src, index, common::DirItemType));
        // Directories of a run that is not recursive are never used, and their size and date never are.
        if (type != 0 && !(type == 1 && Recursive)) {
            continue;
        }
        FileClass record;
        record.ItemType = type;
        record.Filename = Host().GetDirItemText(src, index, common::DirItemName);
        if (record.Filename == L"..") {
            continue;
        }
        if (IsUnsafeName(record.Filename)) {
            LogMsg(L"Skipping entry with unsafe name '" + record.Filename + L"'");
            continue;
        }
        if (type == 0) {
            record.FileSize = Host().GetDirItemNumber(src, index, common::DirItemSize);
            const std::wstring dateText = Host().GetDirItemText(src, index, common::DirItemDate);
            if (!dateText.empty()) {
                record.FileDate = DateStr2Date(dateText);
            }
        }
        entries.push_back(std::move(record));
    }

    // Processing pass, in listing order; the level's destination listing is read at its first file.
    DestinationListing listing;
    DestinationListing* const outer = std::exchange(destListing_, &listing);
    struct Restore {
        DestinationListing*& slot;
        DestinationListing* value;
        ~Restore() { slot = value; }
    } restore{destListing_, outer};

    for (const FileClass& entry : entries) {
        if (entry.ItemType == 0) {
            CopyFile(Src, entry);
        } else if (Recursive) {
            if (CopyAllFilesInDir(Src, entry.Filename, true)) {
                Host().ChDirUp(src);
                Host().ChDirUp(dest);
                LogMsg(L"CD ..");
            }
        }
    }
    return entered;
}

}  // namespace twinnel
