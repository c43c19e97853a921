// What the host and its in-process helper in client processes (FtpApiClient.dll) hand each other: the
// header the host writes ahead of the standard marshaling data, and a side's whole listing packed into
// one text so that it crosses in one call. Portable, so that both ends and the native tests share it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Listing.h"

namespace host {

// The host's private method that returns a side's listing. GetIDsOfNames never hands it out; it takes the
// side as GetDirItemCount does, then a BSTR by reference that receives PackListing's text, and returns
// (and traces) what GetDirItemCount would.
inline constexpr std::int32_t kDispidSideListing = 0x4C53;

struct HelperHeader {
    // DISPIDs of the methods the helper answers itself, and of the calls that leave every listing as it
    // is (pure reads, and changes to the queue alone), so that a copy of a listing stays good across them.
    std::int32_t getDirItemCount = 0;
    std::int32_t getDirItem = 0;
    std::int32_t getDateComponents = 0;
    std::vector<std::int32_t> keepListings;
    // The host's call trace, which the helper appends its own answers to; empty when there is none.
    std::wstring tracePath;
};

std::string PackHeader(const HelperHeader& header);
// nullopt for data of another version or a damaged header.
std::optional<HelperHeader> UnpackHeader(std::string_view bytes);

std::wstring PackListing(const Listing& listing);
// nullopt for a text that PackListing did not write.
std::optional<Listing> UnpackListing(std::wstring_view text);

}  // namespace host
