// The destination listing of one directory level, read from the host once and shared by the decisions on
// all files of that level. The walk never changes the file entries of a destination directory before the
// queue runs, so deciding from one reading gives the same results as reading the listing for every file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "HostApi.h"

namespace twinnel {

class DestinationListing {
public:
    struct FileEntry {
        std::int32_t index = 0;
        std::optional<std::int64_t> size;      // read when first asked for
        std::optional<std::wstring> dateText;  // read when first asked for
    };

    // host gives the object for each call; it may refuse one by throwing, as a cancelled run does.
    DestinationListing(std::function<common::HostApi&()> host, std::int32_t side);

    // The first file entry whose name equals name without regard to case; nullptr when there is none.
    FileEntry* Find(const std::wstring& name);
    std::int64_t Size(FileEntry& entry);
    const std::wstring& DateText(FileEntry& entry);

    // A directory has been made in this level's destination directory: a host may list the new entry
    // anywhere, so indexes read before may no longer be right.
    void Invalidate();

private:
    void Read();

    std::function<common::HostApi&()> host_;
    std::int32_t side_;
    bool read_ = false;
    std::vector<FileEntry> files_;
    std::unordered_map<std::wstring, std::size_t> firstByName_;  // upper-cased name -> files_ index
};

}  // namespace twinnel
