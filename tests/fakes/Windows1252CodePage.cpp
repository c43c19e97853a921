// Windows-1252, the code page a Western Windows system uses for 8-bit texts: the stand-in for the system
// code page where there is no system to ask. Characters outside it become '?', as the system's
// conversion does when it is told not to substitute look-alikes.
#include <array>
#include <memory>

#include "PortableProfile.h"

namespace fakes {

using common::CodePage;

namespace {

// 0x80-0x9F. The five bytes Windows-1252 leaves undefined map to the C1 controls of the same value, as
// the Windows conversion tables do, so every byte survives a round trip.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char ToByte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<char>(c);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c) {
            return static_cast<char>(0x80 + i);
        }
    }
    return '?';
}

class Windows1252CodePage final : public CodePage {
public:
    std::string ToAnsi(std::wstring_view text) override {
        std::string out;
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<char32_t>(text[i]);
            // With 16-bit wchar_t a character beyond the basic plane is a surrogate pair: one '?', not two.
            if constexpr (sizeof(wchar_t) == 2) {
                if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                    ++i;
                }
            }
            out += ToByte(c);
        }
        return out;
    }

    std::wstring FromAnsi(std::string_view text) override {
        std::wstring out;
        out.reserve(text.size());
        for (const char ch : text) {
            const auto b = static_cast<unsigned char>(ch);
            out += b >= 0x80 && b < 0xA0 ? static_cast<wchar_t>(kHighControls[b - 0x80]) : static_cast<wchar_t>(b);
        }
        return out;
    }
};

}  // namespace

std::unique_ptr<CodePage> MakeWindows1252CodePage() {
    return std::make_unique<Windows1252CodePage>();
}

}  // namespace fakes
