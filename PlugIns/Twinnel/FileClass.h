// One entry of a source listing, made by the directory walk and read by the transfer decision.
#pragma once

#include <cstdint>
#include <string>

namespace twinnel {

struct FileClass {
    std::wstring Filename;      // as the host lists it, without a path
    std::int64_t FileSize = 0;  // 64-bit: files above 2 GiB are ordinary and must compare correctly
    double FileDate = 0;        // automation date; stays 0 (30 December 1899) when the host gives no date
    std::int32_t ItemType = 0;  // 0 file, 1 directory
};

}  // namespace twinnel
