// Packing and unpacking of the host/helper data; see ClientWire.h. Numbers go little-endian, texts with
// their length first, so that no character of a name or date needs escaping.
#include "ClientWire.h"

namespace host {
namespace {

// UnpackHeader rejects any header whose first two words differ from these, so a header of another
// version unpacks to nullopt.
constexpr std::uint32_t kHeaderMagic = 0x48505446;  // "FTPH"
constexpr std::uint32_t kHeaderVersion = 1;

// Writes the low byte first, so 0x01020304 gives the bytes 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}
    bool U32(std::uint32_t& v) {
        // pos_ never passes the end, so this subtraction cannot wrap. With fewer than four bytes
        // left, the read fails and does not move.
        if (bytes_.size() - pos_ < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
        }
        pos_ += 4;
        return true;
    }
    bool AtEnd() const { return pos_ == bytes_.size(); }

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// A listing counts in UTF-16 units, two per 32 bits.
void PutUnits(std::wstring& out, std::uint64_t v, int units) {
    for (int i = 0; i < units; ++i) {
        out.push_back(static_cast<wchar_t>((v >> (16 * i)) & 0xffff));
    }
}

void PutText(std::wstring& out, const std::wstring& text) {
    // A text is its length as two units, then its characters unchanged, so no character needs
    // escaping.
    PutUnits(out, text.size(), 2);
    out += text;
}

class UnitReader {
public:
    explicit UnitReader(std::wstring_view text) : text_(text) {}
    bool Units(std::uint64_t& v, int units) {
        if (text_.size() - pos_ < static_cast<std::size_t>(units)) {
            return false;
        }
        v = 0;
        for (int i = 0; i < units; ++i) {
            v |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(text_[pos_ + i])) << (16 * i);
        }
        pos_ += static_cast<std::size_t>(units);
        return true;
    }
    bool Text(std::wstring& out) {
        std::uint64_t length = 0;
        // The length is checked against what is left, so a length running past the end fails
        // instead of reading short.
        if (!Units(length, 2) || text_.size() - pos_ < length) {
            return false;
        }
        out.assign(text_.substr(pos_, static_cast<std::size_t>(length)));
        pos_ += static_cast<std::size_t>(length);
        return true;
    }
    bool AtEnd() const { return pos_ == text_.size(); }

private:
    std::wstring_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

// The layout is magic, version, the three DISPIDs, the keepListings count and ids, then the path
// length and characters. Every item is a 32-bit word, and signed ids keep their bit pattern, so -1
// becomes 0xFFFFFFFF.
std::string PackHeader(const HelperHeader& header) {
    std::string out;
    PutU32(out, kHeaderMagic);
    PutU32(out, kHeaderVersion);
    PutU32(out, static_cast<std::uint32_t>(header.getDirItemCount));
    PutU32(out, static_cast<std::uint32_t>(header.getDirItem));
    PutU32(out, static_cast<std::uint32_t>(header.getDateComponents));
    PutU32(out, static_cast<std::uint32_t>(header.keepListings.size()));
    for (std::int32_t id : header.keepListings) {
        PutU32(out, static_cast<std::uint32_t>(id));
    }
    PutU32(out, static_cast<std::uint32_t>(header.tracePath.size()));
    for (wchar_t c : header.tracePath) {
        PutU32(out, static_cast<std::uint32_t>(static_cast<std::uint16_t>(c)));
    }
    return out;
}

std::optional<HelperHeader> UnpackHeader(std::string_view bytes) {
    ByteReader in(bytes);
    std::uint32_t magic = 0, version = 0, count = 0, v = 0;
    if (!in.U32(magic) || magic != kHeaderMagic || !in.U32(version) || version != kHeaderVersion) {
        return std::nullopt;
    }
    HelperHeader header;
    // The three DISPIDs are read back in the order PackHeader wrote them.
    for (std::int32_t* id : {&header.getDirItemCount, &header.getDirItem, &header.getDateComponents}) {
        if (!in.U32(v)) {
            return std::nullopt;
        }
        *id = static_cast<std::int32_t>(v);
    }
    // A count can never exceed the number of 32-bit words in the whole input, so a damaged count
    // cannot drive a long loop.
    if (!in.U32(count) || count > bytes.size() / 4) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.U32(v)) {
            return std::nullopt;
        }
        header.keepListings.push_back(static_cast<std::int32_t>(v));
    }
    if (!in.U32(count) || count > bytes.size() / 4) {
        return std::nullopt;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Each word must fit in 16 bits, because PackHeader stores one UTF-16 unit per word.
        if (!in.U32(v) || v > 0xffff) {
            return std::nullopt;
        }
        header.tracePath.push_back(static_cast<wchar_t>(v));
    }
    // Trailing bytes make the header invalid instead of being ignored.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return header;
}

// Each entry holds a type (two units), a size (four units, 64 bits), and then name and date as
// length-first texts. For example, type 1, size 5, name "a.txt" and an empty date take 2+4+7+2 =
// 15 units, after the two-unit count.
std::wstring PackListing(const Listing& listing) {
    std::wstring out;
    PutUnits(out, listing.size(), 2);
    for (const DirEntry& entry : listing) {
        PutUnits(out, static_cast<std::uint32_t>(entry.type), 2);
        PutUnits(out, static_cast<std::uint64_t>(entry.size), 4);
        PutText(out, entry.name);
        PutText(out, entry.date);
    }
    return out;
}

std::optional<Listing> UnpackListing(std::wstring_view text) {
    UnitReader in(text);
    std::uint64_t count = 0;
    // Each entry takes at least ten units, so a count above the text's length must be damaged. The
    // check stops reserve from being sized by such a count.
    if (!in.Units(count, 2) || count > text.size()) {
        return std::nullopt;
    }
    Listing listing;
    listing.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        DirEntry entry;
        std::uint64_t type = 0, size = 0;
        if (!in.Units(type, 2) || !in.Units(size, 4) || !in.Text(entry.name) || !in.Text(entry.date)) {
            return std::nullopt;
        }
        // The type and size are rebuilt from their bit patterns, so a negative type comes back
        // exactly as packed.
        entry.type = static_cast<std::int32_t>(static_cast<std::uint32_t>(type));
        entry.size = static_cast<std::int64_t>(size);
        listing.push_back(std::move(entry));
    }
    // Units left over after the last entry make the listing invalid.
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    return listing;
}

}  // namespace host
