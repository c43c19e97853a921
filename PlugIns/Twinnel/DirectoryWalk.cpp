// The directory walk: one level per call, entering (and, on the destination, creating) a subdirectory,
// listing the source level and handing its files to the decision and its subdirectories to nested calls.
#include <unordered_map>
#include <utility>
#include <vector>

#include "DestinationListing.h"
#include "MirrorRules.h"
#include "frmMain.h"

namespace twinnel {

bool frmMain::CopyAllFilesInDir(std::int32_t Src, const std::wstring& ChDirTo, bool Recursive) {
    return WalkLevel(Src, ChDirTo, Recursive, ChDirTo.empty() ? 0 : 1).entered;
}

void frmMain::ReturnTo(std::int32_t side, const std::wstring& directory) {
    std::wstring path = directory;
    Host().ChDirRef(side, path);
    if (!SameDirectory(side, Host().GetCurrentDir(side), directory)) {
        throw common::HostError(L"Cannot return to the directory '" + directory + L"'");
    }
}

void frmMain::StepUp(std::int32_t side, const std::wstring& parent) {
    Host().ChDirUp(side);
    // A ".." that led elsewhere would have the rest of the level decided in the wrong place.
    if (!SameDirectory(side, Host().GetCurrentDir(side), parent)) {
        ReturnTo(side, parent);
    }
}

frmMain::LevelOutcome frmMain::WalkLevel(std::int32_t Src, const std::wstring& ChDirTo, bool Recursive, int depth) {
    std::int32_t src = Src;
    std::int32_t dest = OtherSide(Src);
    LevelOutcome outcome;

    if (!ChDirTo.empty() && Recursive) {
        if (depth > kMaxDepth) {
            LogMsg(L"Skipping directory '" + ChDirTo + L"': more than " + std::to_wstring(kMaxDepth) + L" levels deep");
            return outcome;
        }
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
            return outcome;
        }
        // A host that resolves a name to the directory itself or somewhere else would have the walk climb
        // out of the root with its "CD ..".
        if (!IsBelow(src, nowSource, previousSource)) {
            LogMsg(L"Source: Directory " + ChDirTo + L" is not below " + previousSource + L", skipped");
            ReturnTo(src, previousSource);
            return outcome;
        }

        const std::wstring previous = Host().GetCurrentDir(dest);
        enter(dest);
        std::wstring now = Host().GetCurrentDir(dest);
        bool created = false;
        if (now == previous) {
            LogMsg(L"Dest: Directory " + ChDirTo + L" does not exits");
            outcome.madeDirectory = true;
            std::wstring name = ChDirTo;
            Host().MakeDir(dest, name);
            enter(dest);
            now = Host().GetCurrentDir(dest);
            if (now == previous) {
                LogMsg(L"Dest: Directory creation failed");
                view_.ShowMessage(L"Failed to create directory '" + ChDirTo + L"' on '" + previous + L"'");
                // Only the source side moved: bring it back alone, so the caller's level stays in step.
                StepUp(src, previousSource);
                LogMsg(L"CD ..");
                return outcome;
            }
            created = true;
        }
        if (!IsBelow(dest, now, previous)) {
            LogMsg(L"Dest: Directory " + ChDirTo + L" is not below " + previous + L", skipped");
            ReturnTo(dest, previous);
            ReturnTo(src, previousSource);
            return outcome;
        }
        if (created) {
            LogMsg(L"Dest: New directory created OK");
        }
        outcome.entered = true;
        outcome.sourceParent = previousSource;
        outcome.destParent = previous;
    }

    // Listing pass: the whole level is read before anything in it is processed.
    struct SourceEntry {
        FileClass record;
        std::int32_t index = 0;
    };
    std::vector<SourceEntry> entries;
    // Names that would land on one file of a Windows disk, by their first spelling.
    std::unordered_map<std::wstring, std::wstring> windowsNames;
    const std::int32_t count = Host().GetDirItemCount(src);
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t index = i;
        const std::int32_t type = common::ToInt32(Host().GetDirItemNumber(src, index, common::DirItemType));
        // Directories of a run that is not recursive are never used, and their size and date never are.
        if (type != 0 && !(type == 1 && Recursive)) {
            continue;
        }
        SourceEntry entry;
        entry.index = i;
        entry.record.ItemType = type;
        entry.record.Filename = Host().GetDirItemText(src, index, common::DirItemName);
        const std::wstring& name = entry.record.Filename;
        if (name == L"..") {
            continue;
        }
        if (IsUnsafeName(name)) {
            LogMsg(L"Skipping entry with unsafe name '" + name + L"'");
            continue;
        }
        if (src == common::SideRemote) {
            // The second would overwrite the first (or mix with it) on the local disk.
            const auto [first, isNew] = windowsNames.emplace(WindowsNameKey(name), name);
            if (!isNew) {
                LogMsg(L"Skipping entry '" + name + L"': " +
                       (UpperName(name) == UpperName(first->second)
                            ? L"its name differs only in letter case from '"
                            : L"on a Windows disk it would be the same file as '") +
                       first->second + L"'");
                continue;
            }
        }
        entries.push_back(std::move(entry));
    }

    // A file's size and date matter only when the destination has a file of that name: one missing there
    // is queued whatever they are. They are read now, while the source side still shows this listing.
    DestinationListing listing([this]() -> common::HostApi& { return Host(); }, dest);
    for (SourceEntry& entry : entries) {
        if (entry.record.ItemType != 0 || !listing.Find(entry.record.Filename)) {
            continue;
        }
        std::int32_t index = entry.index;
        entry.record.FileSize = Host().GetDirItemNumber(src, index, common::DirItemSize);
        index = entry.index;
        const std::wstring dateText = Host().GetDirItemText(src, index, common::DirItemDate);
        if (!dateText.empty()) {
            entry.record.FileDate = DateStr2Date(dateText);
        }
    }

    // Processing pass, in listing order.
    for (const SourceEntry& entry : entries) {
        if (entry.record.ItemType == 0) {
            Decide(Src, entry.record, listing);
        } else if (Recursive) {
            const LevelOutcome inner = WalkLevel(Src, entry.record.Filename, true, depth + 1);
            if (inner.madeDirectory) {
                listing.Invalidate();
            }
            if (inner.entered) {
                StepUp(src, inner.sourceParent);
                StepUp(dest, inner.destParent);
                LogMsg(L"CD ..");
            }
        }
    }
    return outcome;
}

}  // namespace twinnel
