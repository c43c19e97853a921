// What the host and its in-process helper hand each other: a listing and the marshaling header come back
// exactly as packed, whatever the names hold, and damaged or foreign data is refused rather than misread.
#include <gtest/gtest.h>

#include "ClientWire.h"

namespace host {
namespace {

// The cases cover an empty listing, a lone "..", and sizes past 32 bits up to INT64_MAX. They also
// cover an embedded NUL, a character outside the BMP, U+FFFF, and a name of 70000 characters, more
// than 16 bits can count.
TEST(ClientWireTest, ListingsComeBackExactlyAsPacked) {
    const Listing cases[] = {
        {},
        {{L"..", kTypeDirectory, 0, L""}},
        {{L"a.txt", kTypeFile, 5, L"2021-03-04 05:06:07"},
         {L"big.bin", kTypeFile, 3LL * 1024 * 1024 * 1024, L"2020-01-01 00:00:00"},
         {std::wstring(L"nul\0inside", 10), kTypeOther, 0, L""},
         {L"\u4e2d\U0001F600 \xffff", kTypeDirectory, 0, L"1999-12-31 23:59:59"},
         {std::wstring(70000, L'x'), kTypeFile, INT64_MAX, L""}},
    };
    for (const Listing& listing : cases) {
        const std::optional<Listing> back = UnpackListing(PackListing(listing));
        ASSERT_TRUE(back.has_value());
        ASSERT_EQ(back->size(), listing.size());
        for (std::size_t i = 0; i < listing.size(); ++i) {
            EXPECT_EQ((*back)[i].name, listing[i].name);
            EXPECT_EQ((*back)[i].type, listing[i].type);
            EXPECT_EQ((*back)[i].size, listing[i].size);
            EXPECT_EQ((*back)[i].date, listing[i].date);
        }
    }
}

TEST(ClientWireTest, DamagedListingsAreRefused) {
    const std::wstring packed = PackListing({{L"a.txt", kTypeFile, 5, L"2021-03-04 05:06:07"}});
    // Every proper prefix of a packed listing is refused, the empty one included.
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        EXPECT_FALSE(UnpackListing(packed.substr(0, cut)).has_value()) << cut;
    }
    // One extra trailing character is refused as well, and so is a two-unit blob of 0xFFFF.
    EXPECT_FALSE(UnpackListing(packed + L"x").has_value());
    EXPECT_FALSE(UnpackListing(std::wstring(L"\xffff\xffff", 2)).has_value());
}

TEST(ClientWireTest, HeaderComesBackAndForeignDataIsRefused) {
    HelperHeader header;
    header.getDirItemCount = 9;
    header.getDirItem = 10;
    header.getDateComponents = 11;
    // keepListings round-trips as a whole list, order included.
    header.keepListings = {9, 10, 11, 7, 14, 16};
    header.tracePath = L"Z:\\tmp\\trace \u00fc.txt";
    const std::string packed = PackHeader(header);
    const std::optional<HelperHeader> back = UnpackHeader(packed);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->getDirItemCount, 9);
    EXPECT_EQ(back->getDirItem, 10);
    EXPECT_EQ(back->getDateComponents, 11);
    EXPECT_EQ(back->keepListings, header.keepListings);
    EXPECT_EQ(back->tracePath, header.tracePath);
    // Every proper prefix of the packed header is refused.
    for (std::size_t cut = 0; cut < packed.size(); ++cut) {
        EXPECT_FALSE(UnpackHeader(packed.substr(0, cut)).has_value()) << cut;
    }
    std::string otherVersion = packed;
    // otherVersion differs from a valid header only in byte 4 and is refused.
    otherVersion[4] = 2;
    EXPECT_FALSE(UnpackHeader(otherVersion).has_value());
    EXPECT_FALSE(UnpackHeader("MEOW and more").has_value());
}

}  // namespace
}  // namespace host
